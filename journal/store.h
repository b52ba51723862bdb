// The journal's database: SQLite by default, PostgreSQL when BGK_JOURNAL
// names one. One schema, one code path; the schema carries its version and
// is brought up to date when the journal is opened.
#pragma once

#include "journal.h"

#include <functional>
#include <memory>

#include <QDate>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace journal {

// Where the journal lives.
//   BGK_JOURNAL unset or empty     SQLite, journal.sqlite in the user's data
//                                  folder (~/.local/share/BGK740L; on
//                                  Windows AppData\Local\BGK740L), the same
//                                  for every program of the tool
//   /path/file.sqlite              SQLite at that path (an absolute path)
//   postgresql://[user[:password]@][host][:port]/dbname[?host=/socket/dir]
//   postgres://…                   the same
//   host=… port=… dbname=… user=… password=…
//                                  PostgreSQL, libpq key=value form
struct Location
{
    bool postgres = false;
    QString path;           // SQLite file
    QString host;           // PostgreSQL: name, address or socket directory
    int port = -1;
    QString database;
    QString user;
    QString password;
    QString options;        // further libpq options, "key=value;key=value"

    // Parses a BGK_JOURNAL value; false with *error set when it makes no sense.
    static bool parse(const QString& text, Location* location, QString* error);
    // The default SQLite file, in userFolder().
    static Location defaultLocation();
    // The tool's folder in the user's data location.
    static QString userFolder();
    // Where earlier versions kept a default journal of their own; their
    // events are taken into the default one.
    static QStringList earlierDefaultPaths();
    // The location the program uses: BGK_JOURNAL or the default.
    static bool fromEnvironment(Location* location, QString* error);
    // Never shows the password. describe() is also the key of the spill
    // files' names; shown() is for people, a path in the system's own form
    // (backslashes on Windows).
    QString describe() const;
    QString shown() const;
};

// Which events to give back. Empty or zero members do not filter.
struct Filter
{
    QString serial;         // the serial number contains this text
    bool exactSerial = false;  // ... or is this text
    int address = 0;
    QDate from;             // local dates, inclusive
    QDate to;
    bool liveReadings = true;  // include the live concentration readings
    QList<Kind> kinds;      // only these kinds
    // Only the newest row of each detector (of the kinds above, if given).
    bool newestPerDetector = false;
};

class Store
{
public:
    // Read: a viewer's store. It never creates, migrates or writes the
    // journal, opens a SQLite file read-only (one nobody may write, too) and
    // reads a journal of an older or newer schema as far as it knows it.
    enum class Access { Write, Read };
    explicit Store(const Location& location, Access access = Access::Write);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens the database, creating it on first use, and brings the schema to
    // the current version (Write). A journal made by a newer program is
    // written only when it names this program's version among those that
    // may write it. Use a store on the thread that opened it.
    bool open();
    bool isOpen() const;
    void close();
    QString error() const { return error_; }
    const Location& location() const { return location_; }

    // Commits the events in one transaction, each linked into the chain. An
    // event already kept (same uid) is skipped, so handing an event twice
    // keeps it once.
    bool append(const QList<Event>& events);
    // Stores one row whose field is the next number of a series: prefix and
    // four digits (more past 9999), one above the largest of the rows of that
    // kind with that prefix. The journal gives it inside the transaction that
    // stores the row, which one writer at a time holds: two programs never
    // get the same number, and a row not stored uses none.
    bool appendNumbered(Event event, const QString& prefix, QString* number);
    // The look-ups of the rows of one kind and of each detector's newest row
    // of some kinds, kept fast on a large journal by indexes made the first
    // time a writer asks (a reader, or a role that may not make them, goes
    // on without). False only when they could not be made.
    bool ensureKindIndexes();

    // The chain of the journal recomputed row by row from the first: the
    // first row whose link is not the one its content and the row before it
    // make (a row changed, or one before it removed or changed).
    struct Verdict
    {
        bool intact = true;
        qint64 rows = 0;
        qint64 brokenId = 0;
        QString brokenUid;
        qint64 lastId = 0;
        QString lastChain;
    };
    bool verify(Verdict* verdict);

    // Newest first.
    bool select(const Filter& filter, const std::function<void(const Event&)>& each);
    QList<Event> events(const Filter& filter);
    // The newest events of one detector's last gas calibration, oldest first:
    // the live readings and commands of its last calibration session.
    QList<Event> lastCalibration(const QString& serial);

    int schemaVersion();
    static int currentSchemaVersion();
    // The oldest program version that may write this journal ("" before
    // the journal kept it).
    QString oldestWriter();
    static QString programVersion();

private:
    bool connect();
    bool migrate();
    bool readable();
    bool readColumns();
    bool sealRows();
    bool begin();
    bool end(bool commit);
    bool fail(const QString& what, const QString& detail);

    Location location_;
    Access access_;
    QSet<QString> columns_;  // of the events table, as the journal has them
    QString connection_;
    QString error_;
    bool open_ = false;
    std::unique_ptr<QSqlQuery> insert_;  // prepared once per connection
    std::unique_ptr<QSqlQuery> head_;    // the last link, and the server's time
    // Called by append inside its transaction, before the rows are linked.
    std::function<bool(QList<Event>*)> beforeLinking_;
};

} // namespace journal
