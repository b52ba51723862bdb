#include "shared.h"

#include "exchange.h"

namespace cli {

Outcome runSetInterface(const Invocation& inv, const LineOptions& line)
{
    const int address = inv.addresses.value(0);
    InterfaceWord word;
    word.address = static_cast<std::uint8_t>(inv.newAddress.value_or(address));
    const int speedItem = inv.newSpeedItem.value_or(line.settings.speed);
    const int parityItem = inv.newParityItem.value_or(line.settings.parity);
    word.speedCode = static_cast<std::uint8_t>(speedCodeForItem(speedItem));
    word.parityCode = static_cast<std::uint8_t>(parityCodeForItem(parityItem));
    if (word.speedCode == 0) {
        Outcome out;
        out.listName = QStringLiteral("writes");
        out.fail(StatusUsage, QStringLiteral("%1: a detector cannot be set to %2 bit/s; give "
                                             "--new-speed")
                                  .arg(deviceName(line, address), kSpeeds.value(speedItem)));
        return out;
    }
    return onLine(line, QStringLiteral("writes"), [&](Outcome& out) {
        const std::uint16_t value = joinInterfaceWord(word);
        writeRegister(static_cast<std::uint8_t>(address), MBAWord, value);
        // Only the whole echo of the request confirms the change.
        const bool confirmed = echoChecksumMatches();
        out.records << Record{textCell(QStringLiteral("port"), line.port),
                              intCell(QStringLiteral("address"), address),
                              intCell(QStringLiteral("new_address"), word.address),
                              intCell(QStringLiteral("speed"), baudForSpeedCode(word.speedCode)),
                              textCell(QStringLiteral("parity"), parityWord(word.parityCode)),
                              intCell(QStringLiteral("word"), value),
                              boolCell(QStringLiteral("confirmed"), confirmed)};
        CliEvent e = eventFor(CliEvent::Action::SetInterface, line, address, Identity{});
        e.newAddress = word.address;
        e.newSpeed = baudForSpeedCode(word.speedCode);
        e.newParityItem = parityItem;
        e.word = value;
        e.confirmed = confirmed;
        handOverEvent(e);
        if (!confirmed)
            out.fail(silenceStatus(), QStringLiteral("%1: the change of address, speed and parity "
                                                     "is not confirmed: %2")
                                          .arg(deviceName(line, address), silenceReason()));
    });
}

} // namespace cli
