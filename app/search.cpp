/*
 * Searches a range of Modbus addresses on a worker thread, one probe after another with a pause
 * between. run checks the range, opens the port and reports by signals, which TForm1 receives
 * queued, so the worker touches no widget. A stop is a requested interruption looked at between
 * steps; run then returns without closing the port or resetting the caption, which TForm1 does
 * itself. TForm1 holds the line for the whole search, since port and reply buffer are shared with
 * other exchanges.
 */
#include "search.h"

#include "configuration.h"
#include "convert.h"
#include "exchange.h"
#include "journal.h"
#include "registers.h"
#include "seams.h"

TMyThread* MyThread = nullptr;

namespace {

// The pause after each probe: ten sleeps of 12 ms.
constexpr int kPauseSleeps = 10;
constexpr int kPauseSleepMs = 12;

bool wholeNumber(const QString& text, int& value)
{
    if (text.isEmpty())
        return false;
    // Text that is not a number becomes a plain false here, so it ends as a refused range and no
    // exception leaves the thread.
    try {
        value = StrToInt(text);
    } catch (const ConversionError&) {
        return false;
    }
    return true;
}

} // namespace

SearchRange checkSearchRange(const QString& fromText, const QString& toText)
{
    SearchRange range;
    if (!wholeNumber(fromText, range.first) || !wholeNumber(toText, range.last))
        return range;
    // Equal ends are allowed and probe a single address; 5 to 3 is refused.
    range.valid = !(range.last < range.first || range.last > modbus::MaxAddress ||
                    range.first < modbus::MinAddress);
    return range;
}

bool searchKeyPasses(QChar key) { return key == QChar(8) || (key >= u'0' && key <= u'9'); }

QString searchTitleLine() { return QStringLiteral("Поиск БГК ЛАВИТ модификация:2"); }

QString searchRangeLine(int first, int last)
{
    return QStringLiteral("Поиск по адресам с %1 по %2").arg(first).arg(last);
}

QString probeLine(int address, bool found)
{
    return QStringLiteral("Адрес %1: %2")
        .arg(address)
        .arg(found ? QStringLiteral("Найден") : QStringLiteral("-"));
}

QString searchBlankLine() { return QStringLiteral(" "); }

QString searchDoneLine() { return QStringLiteral("Поиск закончен"); }

QString searchStoppedLine() { return QStringLiteral("Поиск остановлен"); }

QString searchRangeMessage() { return QStringLiteral("Неправильно указан диапазон адресов"); }

TMyThread::TMyThread(const QString& fromText, const QString& toText, const PortSettings& settings,
                     QObject* parent)
    : QThread(parent), fromText_(fromText), toText_(toText), settings_(settings)
{
}

void TMyThread::run()
{
    emit logCleared();
    const SearchRange range = checkSearchRange(fromText_, toText_);
    if (!range.valid) {
        emit rangeRefused(searchRangeMessage());
        emit captionReset();
        return;
    }
    iMBA1 = range.first;
    iMBA2 = range.last;

    emit lineAdded(searchTitleLine());
    emit lineAdded(searchRangeLine(iMBA1, iMBA2));
    emit lineAdded(searchBlankLine());

    // A port that does not open says nothing during a search: every address
    // then reads as not found.
    Openport(settings_);

    // The service journal gets the range searched and what answered, also
    // of a search stopped half-way.
    QList<int> found;
    // The destructor writes the journal entry on every way out of the loop below. Declared after
    // found, the record is destroyed first, so its reference still holds.
    struct Record
    {
        const TMyThread* thread;
        const QList<int>& found;
        ~Record()
        {
            // A full run from 1 to 5 leaves iMBA at 6, and min brings the end back to 5; a stop at
            // 3 records 1 to 3.
            journal::addressSearch(thread->iMBA1, std::min(thread->iMBA, thread->iMBA2), found,
                                   journal::lineContext(thread->settings_.port, thread->settings_.speed,
                                                        thread->settings_.parity, QString()));
        }
    } record{this, found};

    for (iMBA = iMBA1; iMBA <= iMBA2; ++iMBA) {
        if (isInterruptionRequested())
            return;
        // The probe of the command line's scan, the same request and verdict.
        const bool isFound = probeAddress(static_cast<std::uint8_t>(iMBA));
        // A stop during the probe drops its result: no line is sent and the address does not enter
        // found.
        if (isInterruptionRequested())
            return;
        for (int i = 0; i < kPauseSleeps; ++i)
            seams::sleep(kPauseSleepMs);
        if (isInterruptionRequested())
            return;
        MBASearch = bufR[modbus::registerByte(0)];
        if (isFound)
            found << iMBA;
        emit lineAdded(probeLine(iMBA, isFound));
        if (isFound)
            emit addressFound(QString::number(iMBA));
        if (isInterruptionRequested())
            return;
    }

    // Reached only when the range was searched to its end; after a stop, TForm1::searchEnded
    // closes the port.
    ClosePort();
    emit lineAdded(searchBlankLine());
    emit lineAdded(searchDoneLine());
    emit captionReset();
}
