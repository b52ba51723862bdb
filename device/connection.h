// The current connection: the port settings and the Modbus address of the
// detector the tool talks to, as the connection window holds them. The
// connection window keeps it up to date and takes over what another window
// sets here; every window addresses its requests with it. It also keeps the
// measuring range a model panel last read, which that model's calibration
// windows bound and scale their values with.
#pragma once

#include "func.h"

#include <cstdint>

#include <QObject>
#include <QString>

// The address check of a connection attempt, and of a new address.
enum class AddressVerdict { Valid, Empty, OutOfRange };
struct AddressCheck
{
    AddressVerdict verdict = AddressVerdict::Empty;
    int address = 0; // when valid
};
// Throws ConversionError for a text that is not a whole number (pasted).
AddressCheck checkAddress(const QString& text);
// The message of a refused address; empty for a valid one.
QString addressMessage(AddressVerdict verdict);

class Connection : public QObject
{
    Q_OBJECT

public:
    Connection() = default;

    // The four list selections that Openport applies.
    PortSettings portSettings() const { return settings_; }
    // The text of the address field.
    QString addressText() const { return addressText_; }
    // The address byte of every request: the low 8 bits of the address
    // field's number. Throws ConversionError when the text is not a whole
    // number.
    std::uint8_t modbusAddress() const;

    // The device the port item opens.
    QString portDevice() const;

    // Each setter announces a change with changed(), once; setting what is
    // already there announces nothing.
    void set(const QString& addressText, const PortSettings& settings);
    void setAddressText(const QString& text);
    void setPortItem(int item);
    void setSpeedItem(int item);
    void setStopBitsItem(int item);
    void setParityItem(int item);

    // The measuring range in %vol that the model 740 and the model 760
    // panels last read from the detector.
    double range740 = 0;
    double range760 = 0;

signals:
    void changed();

private:
    void setItem(int PortSettings::*field, int item);

    PortSettings settings_;
    QString addressText_;
};

// The one current connection of the program.
Connection& currentConnection();
