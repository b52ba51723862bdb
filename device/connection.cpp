/*
 * Keeps the port selections and the address text that requests are addressed with, and checks an
 * address text. The text is stored as typed and converted anew on each modbusAddress() call, so
 * storing it checks nothing. The setters compare first and emit changed() last, so a slot already
 * reads the new state.
 */
#include "connection.h"

#include "convert.h"
#include "registers.h"

AddressCheck checkAddress(const QString& text)
{
    // Tested before the conversion, so that an empty field gets a verdict of its own.
    if (text.isEmpty())
        return {AddressVerdict::Empty, 0};
    const int address = StrToInt(text);
    if (address > modbus::MaxAddress || address < modbus::MinAddress)
        return {AddressVerdict::OutOfRange, address};
    return {AddressVerdict::Valid, address};
}

QString addressMessage(AddressVerdict verdict)
{
    switch (verdict) {
    case AddressVerdict::Empty: return QStringLiteral("Введите Modbus адрес");
    case AddressVerdict::OutOfRange: return QStringLiteral("Неправильный Modbus адрес");
    case AddressVerdict::Valid: break;
    }
    return QString();
}

std::uint8_t Connection::modbusAddress() const
{
    // No range check here, that is checkAddress()'s part: the text 300 gives 44.
    return static_cast<std::uint8_t>(StrToInt(addressText_) & 0xFF);
}

QString Connection::portDevice() const { return portDevicePath(settings_.port); }

void Connection::set(const QString& addressText, const PortSettings& settings)
{
    // A slot of changed() that writes back the values it has just received ends here instead of
    // starting another round.
    if (addressText == addressText_ && settings.port == settings_.port &&
        settings.speed == settings_.speed && settings.stopBits == settings_.stopBits &&
        settings.parity == settings_.parity)
        return;
    addressText_ = addressText;
    settings_ = settings;
    emit changed();
}

void Connection::setAddressText(const QString& text)
{
    if (text == addressText_)
        return;
    addressText_ = text;
    emit changed();
}

void Connection::setPortItem(int item) { setItem(&PortSettings::port, item); }

void Connection::setSpeedItem(int item) { setItem(&PortSettings::speed, item); }

void Connection::setStopBitsItem(int item) { setItem(&PortSettings::stopBits, item); }

void Connection::setParityItem(int item) { setItem(&PortSettings::parity, item); }

// The member pointer selects the list field, so the four item setters share one compare, store and
// announce path.
void Connection::setItem(int PortSettings::*field, int item)
{
    if (settings_.*field == item)
        return;
    settings_.*field = item;
    emit changed();
}

Connection& currentConnection()
{
    static Connection connection;
    return connection;
}
