#include "calentry.h"

#include "convert.h"
#include "exchange.h"
#include "journal.h"
#include "seams.h"

#include <QFontMetrics>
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

bool runCalibrationCommand(QLabel* panel, std::uint8_t address, std::uint8_t reg,
                           std::uint16_t command, const CommandWaits& waits, const QString& what,
                           const QString& typed)
{
    constexpr int kReadyShownMs = 350;
    blockingWait(waits.beforeCount, waits.beforeMs);
    const QString sent = journal::gasCalibrationSent(what, typed, command);
    writeRegister(address, reg, command);
    blockingWait(waits.afterCount, waits.afterMs);

    const bool confirmed = echoChecksumHighMatches();
    journal::gasCalibration(what, typed, command, confirmed ? caltext::Ready : caltext::NoAnswer, sent);
    if (confirmed) {
        panel->setText(caltext::Ready);
        seams::processMessages();
        seams::sleep(kReadyShownMs);
    } else {
        seams::infoBox(caltext::NoAnswer);
    }
    return confirmed;
}

namespace {

// The pixel size the label was designed with, kept when it first changes.
int designedPixelSize(QLabel* label)
{
    const char* const key = "readingPixelSize";
    QVariant size = label->property(key);
    if (!size.isValid()) {
        size = label->font().pixelSize();
        label->setProperty(key, size);
    }
    return size.toInt();
}

} // namespace

void showReading(QLabel* label, const QString& text)
{
    QFont font = label->font();
    font.setPixelSize(designedPixelSize(label));
    label->setFont(font);
    label->setText(text);
}

void showNoReading(QLabel* label)
{
    QFont font = label->font();
    int size = designedPixelSize(label);
    font.setPixelSize(size);
    const int room = label->contentsRect().width();
    while (size > 6 && QFontMetrics(font).horizontalAdvance(caltext::NoReading) > room)
        font.setPixelSize(--size);
    label->setFont(font);
    label->setText(caltext::NoReading);
}

void keepReadableWhenDisabled(QLabel* panel)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText,
                     palette.color(QPalette::Active, QPalette::WindowText));
    panel->setPalette(palette);
}
