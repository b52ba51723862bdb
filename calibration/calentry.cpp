#include "calentry.h"

#include "convert.h"
#include "exchange.h"
#include "journal.h"
#include "seams.h"

#include <QLabel>
#include <QPalette>

EntryVerdict checkEntry(const QString& text, double lower, double upper)
{
    if (text.isEmpty())
        return EntryVerdict::Empty;
    const double value = StrToFloat(text);
    if (value > upper)
        return EntryVerdict::AboveUpper;
    if (value < lower)
        return EntryVerdict::BelowLower;
    return EntryVerdict::Accepted;
}

void blockingWait(int count, int ms)
{
    for (int i = 0; i < count; ++i)
        seams::sleep(ms);
}

void runCalibrationCommand(QLabel* panel, std::uint8_t address, std::uint8_t reg,
                           std::uint16_t command, const CommandWaits& waits, const QString& what,
                           const QString& typed)
{
    constexpr int kReadyShownMs = 350;
    blockingWait(waits.beforeCount, waits.beforeMs);
    writeRegister(address, reg, command);
    blockingWait(waits.afterCount, waits.afterMs);

    const bool done = echoChecksumHighMatches();
    journal::gasCalibration(what, typed, command, done ? caltext::Ready : caltext::NoAnswer);
    if (done) {
        panel->setText(caltext::Ready);
        seams::processMessages();
        seams::sleep(kReadyShownMs);
    } else {
        seams::infoBox(caltext::NoAnswer);
    }
}

void keepReadableWhenDisabled(QLabel* panel)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText,
                     palette.color(QPalette::Active, QPalette::WindowText));
    panel->setPalette(palette);
}
