/*
 * Gives one detector a new address, speed and parity in a single register write. The detector is
 * identified first, then the target address is probed for another device, and only then is the
 * joined word sent. The journal gets the change before the write and its outcome after it, and the
 * record goes out whether or not the echo confirmed the change.
 */
#include "shared.h"

#include "exchange.h"
#include "func.h"
#include "text.h"

namespace cli {

Outcome runSetInterface(const Invocation& inv, const LineOptions& line)
{
    const int address = inv.addresses.value(0);
    InterfaceWord word;
    word.address = static_cast<std::uint8_t>(inv.newAddress.value_or(address));
    // Speed and parity not given on the command line come from the settings the line is opened
    // with, not from a reading of the detector. A change of address alone therefore writes those
    // two as well.
    const int speedItem = inv.newSpeedItem.value_or(line.settings.speed);
    const int parityItem = inv.newParityItem.value_or(line.settings.parity);
    word.speedCode = static_cast<std::uint8_t>(speedCodeForItem(speedItem));
    word.parityCode = static_cast<std::uint8_t>(parityCodeForItem(parityItem));
    // Code 0 means the speed has no code for the detector. This is settled before the port is
    // opened, so nothing is sent.
    if (word.speedCode == 0) {
        Outcome out;
        out.listName = QStringLiteral("writes");
        out.fail(StatusUsage, Text::tr("%1: a detector cannot be set to %2 bit/s; give --new-speed")
                                  .arg(deviceName(line, address), kSpeeds.value(speedItem)));
        return out;
    }
    return onLine(line, QStringLiteral("writes"), [&](Outcome& out) {
        Identity id;
        if (!identified(line, address, id, out))
            return;
        const QString device = deviceName(line, address, id);
        if (word.address != address && !inv.force) {
            // Two detectors on one address answer at once and garble each
            // other: someone would have to go to the site.
            const auto taken = [&] {
                // Any sign of life counts as taken, including bytes that do not fit the request,
                // since garbled replies also mean that something is there.
                const bool found = probeAddress(word.address);
                return found || answered() || receivedUnfit;
            };
            bool busy = taken();
            // With early timing, silence may only be a reply that is late, so a free address is
            // believed only after a second probe on the full schedule.
            if (!busy && replyTiming().early && portIsOpen())
                busy = onFullSchedule(taken);
            if (!portIsOpen()) {
                out.fail(StatusUsage, Text::tr("%1: the line went away").arg(line.port));
                return;
            }
            if (busy) {
                out.fail(StatusUsage,
                         Text::tr("%1: something answers at address %2 already; --force "
                                  "moves it there all the same — nothing written")
                             .arg(device)
                             .arg(word.address));
                return;
            }
        }
        const std::uint16_t value = joinInterfaceWord(word);
        // The change is in the journal before its frame leaves.
        CliEvent e = eventFor(CliEvent::Action::SetInterface, line, address, id);
        e.newAddress = word.address;
        e.newSpeed = baudForSpeedCode(word.speedCode);
        e.newParityItem = parityItem;
        e.word = value;
        // The uid goes into the event handed over after the write, which ties the outcome to this
        // entry.
        e.sentUid = handOverSent(e);
        // On the detectors' schedule even with --fast: a late echo is still
        // the confirmation.
        onFullSchedule([&] { return writeRegister(static_cast<std::uint8_t>(address), MBAWord, value); });
        // Only the whole echo of the request confirms the change.
        const bool confirmed = echoChecksumMatches();
        // The record keeps the old address under "address"; the one asked for is in "new_address".
        Record r = identityRecord(line, address, id);
        r << intCell(QStringLiteral("new_address"), word.address)
          << intCell(QStringLiteral("speed"), baudForSpeedCode(word.speedCode))
          << wordCell(QStringLiteral("parity"), parityWord(word.parityCode))
          << intCell(QStringLiteral("word"), value)
          << boolCell(QStringLiteral("confirmed"), confirmed);
        out.add(r);
        e.confirmed = confirmed;
        handOverEvent(e);
        if (!confirmed)
            out.fail(silenceStatus(), Text::tr("%1: the change of address, speed and parity is not "
                                               "confirmed: %2")
                                          .arg(device, silenceReason()));
    });
}

} // namespace cli
