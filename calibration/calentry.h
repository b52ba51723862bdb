// What the calibration windows share: the check of a typed quantity against
// its bounds, the fixed waits around a calibration command, and the words
// that report how a command ended.
#pragma once

#include <cstdint>

#include <QString>

class QLabel;

enum class EntryVerdict { Accepted, Empty, AboveUpper, BelowLower };

// The typed text checked against lower..upper, both ends included. The tests
// are made in this order and the first that fails decides: empty, above the
// upper bound, below the lower bound. Throws ConversionError for a text that
// is not a number (pasted into the field).
EntryVerdict checkEntry(const QString& text, double lower, double upper);

// A fixed wait of `count` blocking sleeps of `ms` each. No messages are
// processed in between: the window stays frozen, as the detector expects
// nothing from the line meanwhile.
void blockingWait(int count, int ms);

// The fixed waits around one calibration command: `beforeCount` sleeps of
// `beforeMs` before it is sent, `afterCount` of `afterMs` after.
struct CommandWaits
{
    int beforeCount;
    int beforeMs;
    int afterCount;
    int afterMs;
};

// Sends one calibration command to `reg` between its fixed waits and tells in
// `panel` how it ended: "Готово" for a moment when the detector's echo
// confirms it, otherwise the information box "Датчик не ответил". Only the
// exact echo is a reply to a write; a checksum byte of the request can be 0,
// like the bytes of a reply that never came. Returns whether it was confirmed.
// The command goes into the service journal as `what` ("ноль",
// "концентрация") with the typed concentration, before its outcome is shown.
bool runCalibrationCommand(QLabel* panel, std::uint8_t address, std::uint8_t reg,
                           std::uint16_t command, const CommandWaits& waits, const QString& what,
                           const QString& typed);

// The journal's names of the two commands.
namespace caljournal {
inline const QString Zero = QStringLiteral("ноль");
inline const QString Span = QStringLiteral("концентрация");
} // namespace caljournal

// A live reading in its label, in the label's designed font.
void showReading(QLabel* label, const QString& text);
// "нет ответа" in place of the reading when a tick's read got no reply that
// fits: no value the detector did not give. The label keeps its size; the
// words take the largest size of its font that fits.
void showNoReading(QLabel* label);

// The windows are disabled while their panel reports progress and outcome;
// its words must stay readable.
void keepReadableWhenDisabled(QLabel* panel);

namespace caltext {
inline const QString Ready = QStringLiteral("Готово");
inline const QString NoAnswer = QStringLiteral("Датчик не ответил");
inline const QString NoReading = QStringLiteral("нет ответа");
inline const QString Waiting = QStringLiteral("Ждите...");
inline const QString ZeroRunning = QStringLiteral("Ждите... калибруется ноль");
inline const QString SpanRunning = QStringLiteral("Ждите... калибруется концентрация");
} // namespace caltext
