/*
 * Turns journal events into text cells and writes them out as CSV. columnText() produces each
 * cell, and exportCsv() passes it through csvField() into a buffer for every event the store
 * delivers. exportCsvFile() puts the steps for a file around that: open the store, check and open
 * the target, write, commit. A step that fails sets *error and ends the export, and without the
 * commit an existing target stays as it was.
 */
#include "columns.h"

#include "store.h"

#include <cstdio>
#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace journal {

namespace {

// Indexed by Column, so a new or moved enumerator needs the same change here; a forgotten last
// title would be a null pointer.
const char* const titles[ColumnCount] = {
    "Время", "Время UTC", "Событие", "Серийный номер", "Модель", "Модификация", "Адрес",
    "Порт", "Скорость", "Чётность", "Что", "Было", "Значение", "Слово", "Прочитано",
    "Итог", "Оператор", "Компьютер", "№ события", "Исход к №",
};

// Zero and negative numbers stand for "not recorded" and leave the cell empty.
QString numberOrEmpty(int n)
{
    return n > 0 ? QString::number(n) : QString();
}

} // namespace

QString columnTitle(int column)
{
    // The index is not checked: it must lie in 0..ColumnCount-1, whereas columnText() answers
    // other values with an empty text.
    return QString::fromUtf8(titles[column]);
}

namespace {

// Written out by hand: an export formats two times for every event.
QString timeText(qint64 msecs, bool withMs, const char* tail)
{
    // Integer division truncates towards zero, so times before 1970 need this shift to round down.
    // For -1 ms, secs is -1, days is -1 and inDay is 86399, which prints as 23:59:59.999 of
    // 1969-12-31.
    const qint64 secs = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    const qint64 days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    const int inDay = int(secs - days * 86400);
    // 2440588 is the Julian day number of 1970-01-01, day 0 of the count above.
    const QDate d = QDate::fromJulianDay(days + 2440588);
    char buf[64];
    if (withMs)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%s", d.year(), d.month(), d.day(),
                      inDay / 3600, inDay / 60 % 60, inDay % 60, int(msecs - secs * 1000), tail);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d%s", d.year(), d.month(), d.day(),
                      inDay / 3600, inDay / 60 % 60, inDay % 60, tail);
    return QString::fromLatin1(buf);
}

} // namespace

QString localTimeText(const Event& e)
{
    // The sign is printed separately, so the digits come from the magnitude: an offset of -12600 s
    // is 210 minutes and gives " -03:30".
    const int minutes = std::abs(e.utcOffset) / 60;
    char tail[16];
    std::snprintf(tail, sizeof tail, " %c%02d:%02d", e.utcOffset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    // With the offset added, the UTC arithmetic of timeText() yields the wall clock at the place
    // of the event.
    return timeText(e.time.toMSecsSinceEpoch() + qint64(e.utcOffset) * 1000, false, tail);
}

QString columnText(const Event& e, int column)
{
    switch (column) {
    case LocalTimeColumn: return localTimeText(e);
    case UtcTimeColumn: return timeText(e.time.toMSecsSinceEpoch(), true, "Z");
    case KindColumn: return kindTitle(e.kind);
    case SerialColumn: return e.context.serial;
    case ModelColumn: return e.context.model;
    case ModificationColumn: return e.context.modification;
    case AddressColumn: return numberOrEmpty(e.context.address);
    case PortColumn: return e.context.port;
    case SpeedColumn: return numberOrEmpty(e.context.speed);
    case ParityColumn: return e.context.parity;
    case FieldColumn: return e.field;
    case BeforeColumn: return e.before;
    case ValueColumn: return e.value;
    case WordColumn:
        // A negative word means there is none, while 0 is a real value and shows as 0x0000. Only
        // the digits are put in upper case, so 1130 reads 0x046A.
        return e.word >= 0
                   ? QStringLiteral("0x") + QString::number(e.word, 16).toUpper().rightJustified(4, QLatin1Char('0'))
                   : QString();
    case ReadBackColumn: return e.readBack;
    case OutcomeColumn:
        // Sent and never heard of again: the write may or may not have landed.
        return e.isSent() && !e.outcomeKnown ? QString::fromUtf8(unknownOutcomeText) : e.outcome;
    case LoginColumn: return e.login;
    case HostColumn: return e.host;
    case IdColumn: return e.uid;
    case SentIdColumn: return e.sentUid;
    default: return QString();
    }
}

QByteArray csvField(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // Done before the quoting, so the apostrophe ends up inside the quotes: =1,2 is written as
    // "'=1,2". The rule looks at the first character only, so -5 is also written with an
    // apostrophe.
    if (!bytes.isEmpty() && std::strchr("=+-@\t\r", bytes.front()))
        bytes.prepend('\'');
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')) {
        // Inner quotes are doubled before the enclosing pair is added, otherwise that pair would
        // be doubled too.
        bytes.replace('"', "\"\"");
        bytes.prepend('"');
        bytes.append('"');
    }
    return bytes;
}

bool exportCsv(Store& store, const Filter& filter, QIODevice* out, QString* error)
{
    QByteArray buffer("\xEF\xBB\xBF");
    for (int c = 0; c < ColumnCount; ++c) {
        if (c)
            buffer += ',';
        buffer += csvField(columnTitle(c));
    }
    buffer += "\r\n";
    bool written = true;
    const bool read = store.select(filter, [&](const Event& e) {
        for (int c = 0; c < ColumnCount; ++c) {
            if (c)
                buffer += ',';
            buffer += csvField(columnText(e, c));
        }
        buffer += "\r\n";
        // Flushing past 64 KiB, between rows, keeps memory use bounded however many events are
        // selected.
        if (buffer.size() > (1 << 16)) {
            // Once a write has failed or fallen short, written stays false and the short circuit
            // skips all later writes, although the selection still runs to its end.
            written = written && out->write(buffer) == buffer.size();
            buffer.clear();
        }
    });
    written = written && out->write(buffer) == buffer.size();
    // When both reading and writing failed, the journal's error is the one reported.
    if (!read) {
        *error = store.error();
        return false;
    }
    if (!written) {
        *error = out->errorString();
        return false;
    }
    return true;
}

bool exportTargetAllowed(const Location& location, const QString& file, QString* error)
{
    if (location.postgres)
        return true;
    // The canonical path resolves symbolic links and relative parts, so another route to the
    // journal is recognised as well. It is empty for a file that does not exist yet, which
    // therefore cannot be the journal.
    const QString target = QFileInfo(file).canonicalFilePath();
    if (target.isEmpty())
        return true;
    // The empty tail checks the database file itself. A missing side file yields an empty path,
    // which never equals the non-empty target.
    for (const char* tail : {"", "-wal", "-shm"}) {
        if (QFileInfo(location.path + QLatin1String(tail)).canonicalFilePath() == target) {
            *error = QStringLiteral("это файл самого журнала, он не перезаписывается");
            return false;
        }
    }
    return true;
}

bool openExport(const Location& location, QSaveFile& out, QString* error)
{
    if (!exportTargetAllowed(location, out.fileName(), error))
        return false;
    const bool existed = QFileInfo::exists(out.fileName());
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    // Only a file that was not there before is restricted, and this happens before any content is
    // written.
    if (!existed)
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    return true;
}

bool exportCsvFile(const Location& location, const Filter& filter, const QString& file, QString* error)
{
    Store store(location, Store::Access::Read);
    if (!store.open()) {
        *error = store.error();
        return false;
    }
    // Standard output has no file to protect or replace, so the target check and the commit are
    // left out.
    if (file == QLatin1String("-")) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly)) {
            *error = out.errorString();
            return false;
        }
        return exportCsv(store, filter, &out, error);
    }
    QSaveFile out(file);
    if (!openExport(location, out, error))
        return false;
    // Returning without commit() makes QSaveFile discard what was written so far.
    if (!exportCsv(store, filter, &out, error))
        return false;
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace journal
