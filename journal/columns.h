// The columns in which the journal window, the CSV export and the report
// show an event: one table, so that all three say the same.
#pragma once

#include "journal.h"

#include <QIODevice>
#include <QSaveFile>
#include <QString>

namespace journal {

class Store;
struct Location;
struct Filter;

enum Column {
    LocalTimeColumn,
    UtcTimeColumn,
    KindColumn,
    SerialColumn,
    ModelColumn,
    ModificationColumn,
    AddressColumn,
    PortColumn,
    SpeedColumn,
    ParityColumn,
    FieldColumn,
    BeforeColumn,
    ValueColumn,
    WordColumn,
    ReadBackColumn,
    OutcomeColumn,
    LoginColumn,
    HostColumn,
    IdColumn,      // the event's uid
    SentIdColumn,  // an outcome: the uid of the row "отправлено" it completes
    ColumnCount
};

QString columnTitle(int column);
QString columnText(const Event& event, int column);
// "2026-12-16 12:04:13 +03:00": the time where the event happened.
QString localTimeText(const Event& event);

// Writes the events the filter selects as CSV: UTF-8 with a byte order mark
// (so that spreadsheet programs take it as UTF-8), a header row, fields
// separated by commas, quoted where they hold a comma, a quote or a line
// break, lines ended by CR LF, each row with the event's id. Newest first, as the journal window shows
// them. False with *error when the journal cannot be read or the file
// cannot be written.
bool exportCsv(Store& store, const Filter& filter, QIODevice* out, QString* error);
// The same into a file, replaced whole only when all is written ("-": the
// standard output), from the journal at `location`.
bool exportCsvFile(const Location& location, const Filter& filter, const QString& file,
                   QString* error);
// One field as CSV has it. A text a spreadsheet would take for a formula
// (beginning with = + - @, a tab or a CR) gets a leading apostrophe.
QByteArray csvField(const QString& text);

// An export file is written whole or not at all, and never over the journal
// (or its -wal and -shm files): false with *error when `file` is one of them.
bool exportTargetAllowed(const Location& location, const QString& file, QString* error);
// Opens `out` (a QSaveFile on `file`) for an export; a new file is the
// user's alone, like the journal it comes from.
bool openExport(const Location& location, QSaveFile& out, QString* error);

} // namespace journal
