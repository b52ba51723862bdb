#include "store.h"

#include "privatefiles.h"

#include <atomic>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QSet>
#include <QVariant>
#include <QVersionNumber>

namespace journal {

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");

// Each step brings the schema from version i to i + 1. A step is a list of
// statements; an id column is the one place where the two databases differ.
QStringList migration(int from, bool postgres)
{
    switch (from) {
    case 0:
        return {
            QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
            QStringLiteral("INSERT INTO schema_version (version) VALUES (0)"),
            QStringLiteral("CREATE TABLE events ("
                           " id %1,"
                           " uid TEXT NOT NULL UNIQUE,"
                           " time_utc TEXT NOT NULL,"
                           " utc_offset INTEGER NOT NULL,"
                           " kind TEXT NOT NULL,"
                           " login TEXT, host TEXT,"
                           " port TEXT, speed INTEGER, parity TEXT, address INTEGER,"
                           " model TEXT, modification TEXT, serial TEXT,"
                           " field TEXT, before_value TEXT, value TEXT, word INTEGER,"
                           " read_back TEXT, outcome TEXT)")
                .arg(postgres ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                              : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")),
        };
    case 1:
        // The number behind a live reading, for the report's plot, and the
        // look-ups of the journal window and the report.
        return {
            QStringLiteral("ALTER TABLE events ADD COLUMN number DOUBLE PRECISION"),
            QStringLiteral("CREATE INDEX events_serial_time ON events (serial, time_utc)"),
            QStringLiteral("CREATE INDEX events_time ON events (time_utc)"),
        };
    case 2:
        // A write is recorded before it leaves; its outcome is a row of its
        // own that names the first.
        return {
            QStringLiteral("ALTER TABLE events ADD COLUMN sent_uid TEXT"),
            QStringLiteral("CREATE INDEX events_sent_uid ON events (sent_uid)"),
        };
    case 3:
        // The oldest program that may write the journal: an older one reads
        // it but refuses to write into a schema it does not know.
        return {
            QStringLiteral("ALTER TABLE schema_version ADD COLUMN oldest_writer TEXT"),
        };
    default:
        return {};
    }
}

const int schemaVersionNow = 4;

// The program, as the journal names the oldest one that may write it.
QString programVersion()
{
    return QStringLiteral(BGK_PROGRAM_VERSION);
}

std::atomic<int> connectionCount{0};

const char* const columnNames[] = {
    "uid", "time_utc", "utc_offset", "kind", "login", "host", "port", "speed", "parity",
    "address", "model", "modification", "serial", "field", "before_value", "value",
    "word", "read_back", "outcome", "number", "sent_uid",
};

QString columns()
{
    QStringList names;
    for (const char* n : columnNames)
        names << QString::fromLatin1(n);
    return names.join(QStringLiteral(", "));
}

// What a reader gets: the columns the journal has (an older one lacks some,
// given as NULL), and for a row "отправлено" whether no row of its outcome
// is there.
QString selectColumns(const QSet<QString>& present)
{
    QStringList names;
    for (const char* n : columnNames) {
        const QString name = QString::fromLatin1(n);
        names << (present.contains(name) ? name : QStringLiteral("NULL"));
    }
    QString unknown = QStringLiteral("NULL");
    if (present.contains(QStringLiteral("sent_uid")))
        unknown = QStringLiteral("(outcome = '%1' AND sent_uid IS NULL AND NOT EXISTS"
                                 " (SELECT 1 FROM events o WHERE o.sent_uid = events.uid))")
                      .arg(QString::fromUtf8(sentText));
    return names.join(QStringLiteral(", ")) + QStringLiteral(", ") + unknown;
}

QVariant textOrNull(const QString& s)
{
    return s.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

// The stored time has one fixed form; reading it is most of an export's
// work when done by a general parser.
QDateTime parseUtc(const QString& s)
{
    if (s.size() != 24 || s[10] != QLatin1Char('T') || s[23] != QLatin1Char('Z'))
        return QDateTime::fromString(s, Qt::ISODateWithMs).toUTC();
    auto num = [&](int pos, int len) {
        int v = 0;
        for (int i = 0; i < len; ++i)
            v = v * 10 + (s[pos + i].unicode() - '0');
        return v;
    };
    const qint64 days = QDate(num(0, 4), num(5, 2), num(8, 2)).toJulianDay() - 2440588;
    const qint64 ms = (((days * 24 + num(11, 2)) * 60 + num(14, 2)) * 60 + num(17, 2)) * 1000 + num(20, 3);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

Event eventFrom(const QSqlQuery& q)
{
    Event e;
    e.uid = q.value(0).toString();
    e.time = parseUtc(q.value(1).toString());
    e.utcOffset = q.value(2).toInt();
    kindFromName(q.value(3).toString(), &e.kind);
    e.login = q.value(4).toString();
    e.host = q.value(5).toString();
    e.context.port = q.value(6).toString();
    e.context.speed = q.value(7).toInt();
    e.context.parity = q.value(8).toString();
    e.context.address = q.value(9).toInt();
    e.context.model = q.value(10).toString();
    e.context.modification = q.value(11).toString();
    e.context.serial = q.value(12).toString();
    e.field = q.value(13).toString();
    e.before = q.value(14).toString();
    e.value = q.value(15).toString();
    e.word = q.value(16).isNull() ? -1 : q.value(16).toInt();
    e.readBack = q.value(17).toString();
    e.outcome = q.value(18).toString();
    e.hasNumber = !q.value(19).isNull();
    e.number = e.hasNumber ? q.value(19).toDouble() : 0;
    e.sentUid = q.value(20).toString();
    e.outcomeKnown = !q.value(21).toBool();
    return e;
}

} // namespace

bool Location::parse(const QString& text, Location* loc, QString* error)
{
    *loc = Location();
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *loc = defaultLocation();
        return true;
    }
    if (t.startsWith(QLatin1String("postgresql://")) || t.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(t, QUrl::StrictMode);
        if (!url.isValid()) {
            *error = QStringLiteral("BGK_JOURNAL: не адрес базы PostgreSQL");
            return false;
        }
        loc->postgres = true;
        loc->host = url.host();
        loc->port = url.port(-1);
        loc->database = url.path().mid(1);
        loc->user = url.userName();
        loc->password = url.password();
        QStringList options;
        const QUrlQuery query(url);
        for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
            if (item.first == QLatin1String("host"))
                loc->host = item.second;
            else if (item.first == QLatin1String("port"))
                loc->port = item.second.toInt();
            else if (item.first == QLatin1String("user"))
                loc->user = item.second;
            else if (item.first == QLatin1String("password"))
                loc->password = item.second;
            else if (item.first == QLatin1String("dbname"))
                loc->database = item.second;
            else
                options << item.first + QLatin1Char('=') + item.second;
        }
        loc->options = options.join(QLatin1Char(';'));
    } else if (t.contains(QLatin1Char('='))) {
        loc->postgres = true;
        QStringList options;
        // key=value pairs separated by blanks; a value may be quoted with '…'.
        int i = 0;
        while (i < t.size()) {
            while (i < t.size() && t[i].isSpace())
                ++i;
            if (i >= t.size())
                break;
            const int eq = t.indexOf(QLatin1Char('='), i);
            if (eq < 0) {
                *error = QStringLiteral("BGK_JOURNAL: ожидается ключ=значение");
                return false;
            }
            const QString key = t.mid(i, eq - i).trimmed();
            i = eq + 1;
            QString value;
            if (i < t.size() && t[i] == QLatin1Char('\'')) {
                ++i;
                while (i < t.size() && t[i] != QLatin1Char('\'')) {
                    if (t[i] == QLatin1Char('\\') && i + 1 < t.size())
                        ++i;
                    value += t[i++];
                }
                ++i;
            } else {
                while (i < t.size() && !t[i].isSpace())
                    value += t[i++];
            }
            if (key == QLatin1String("host") || key == QLatin1String("hostaddr"))
                loc->host = value;
            else if (key == QLatin1String("port"))
                loc->port = value.toInt();
            else if (key == QLatin1String("dbname"))
                loc->database = value;
            else if (key == QLatin1String("user"))
                loc->user = value;
            else if (key == QLatin1String("password"))
                loc->password = value;
            else
                options << key + QLatin1Char('=') + value;
        }
        loc->options = options.join(QLatin1Char(';'));
    } else if (QDir::isAbsolutePath(t)) {
        loc->path = t;
    } else {
        *error = QStringLiteral("BGK_JOURNAL: ожидается путь к файлу SQLite или база PostgreSQL");
        return false;
    }
    if (loc->postgres && loc->database.isEmpty()) {
        *error = QStringLiteral("BGK_JOURNAL: не указана база данных (dbname)");
        return false;
    }
    return true;
}

QString Location::userFolder()
{
    // Fixed here rather than taken from the program's name: the window and
    // bgk keep one journal. On Windows this is the user's AppData\Local.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/BGK740L");
}

Location Location::defaultLocation()
{
    Location loc;
    loc.path = userFolder() + QStringLiteral("/journal.sqlite");
    return loc;
}

QStringList Location::earlierDefaultPaths()
{
    // bgk once kept its own journal in a folder named after it.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return {base + QStringLiteral("/bgk/journal.sqlite")};
}

bool Location::fromEnvironment(Location* location, QString* error)
{
    return parse(QProcessEnvironment::systemEnvironment().value(QStringLiteral("BGK_JOURNAL")),
                 location, error);
}

QString Location::describe() const
{
    if (!postgres)
        return path;
    QString s = QStringLiteral("PostgreSQL ");
    if (!user.isEmpty())
        s += user + QLatin1Char('@');
    s += host.isEmpty() ? QStringLiteral("localhost") : host;
    if (port > 0)
        s += QLatin1Char(':') + QString::number(port);
    return s + QLatin1Char('/') + database;
}

Store::Store(const Location& location, Access access)
    : location_(location)
    , access_(access)
    , connection_(QStringLiteral("bgk-journal-%1").arg(connectionCount++))
{
}

Store::~Store()
{
    close();
}

bool Store::fail(const QString& what, const QString& detail)
{
    error_ = what + QStringLiteral(" (") + location_.describe() + QStringLiteral("): ") + detail;
    return false;
}

bool Store::connect()
{
    close();
    error_.clear();
    QSqlDatabase db = QSqlDatabase::addDatabase(
        location_.postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), connection_);
    if (!db.isValid())
        return fail(QStringLiteral("Нет драйвера базы данных"),
                    location_.postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"));
    if (location_.postgres) {
        db.setHostName(location_.host);
        if (location_.port > 0)
            db.setPort(location_.port);
        db.setDatabaseName(location_.database);
        db.setUserName(location_.user);
        db.setPassword(location_.password);
        // A server that does not answer must not hold the service for long;
        // keepalives find a connection whose server went away while idle.
        QString options = QStringLiteral("connect_timeout=3;keepalives=1;keepalives_idle=10;"
                                         "keepalives_interval=5;keepalives_count=3;tcp_user_timeout=15000");
        if (!location_.options.isEmpty())
            options += QLatin1Char(';') + location_.options;
        db.setConnectOptions(options);
    } else if (access_ == Access::Read) {
        // A viewer changes nothing: no file made, nothing written, and a
        // file nobody may write is read as it is.
        const QFileInfo file(location_.path);
        if (!file.isFile())
            return fail(QStringLiteral("Журнала нет"), QStringLiteral("файл не найден"));
        const bool unwritable = !(file.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther))
                                || !QFileInfo(file.absolutePath()).isWritable();
        QUrl uri = QUrl::fromLocalFile(file.absoluteFilePath());
        uri.setQuery(unwritable ? QStringLiteral("immutable=1") : QStringLiteral("mode=ro"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    } else {
        const QFileInfo file(location_.path);
        // The default journal's folder and file are the user's alone; a
        // journal elsewhere gets a private folder and file when made here.
        const bool own = location_.path == Location::defaultLocation().path;
        QString error;
        if ((own || !QFileInfo(file.absolutePath()).isDir())
            && !privatefiles::makeFolder(file.absolutePath(), own, &error))
            return fail(QStringLiteral("Не удалось создать папку журнала"), error);
        if (!file.exists()) {
            // SQLite gives its -wal and -shm files the permissions of this one.
            QFile created;
            if (privatefiles::createFile(created, location_.path, &error))
                created.close();
        } else if (own) {
            for (const char* tail : {"", "-wal", "-shm"})
                privatefiles::makePrivate(location_.path + QLatin1String(tail));
        }
        db.setDatabaseName(location_.path);
    }
    if (!db.open())
        return fail(QStringLiteral("Не удалось открыть журнал"), db.lastError().text());
    open_ = true;
    if (location_.postgres) {
        QSqlQuery q(db);
        // A statement or a lock that takes longer gives up: the events wait
        // in the spill file rather than the service for the server.
        for (const char* set : {"SET statement_timeout = 10000", "SET lock_timeout = 5000",
                                "SET idle_in_transaction_session_timeout = 30000"})
            q.exec(QString::fromLatin1(set));
        if (access_ == Access::Read)
            q.exec(QStringLiteral("SET default_transaction_read_only = on"));
    }
    if (!location_.postgres && access_ == Access::Read) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    } else if (!location_.postgres) {
        QSqlQuery q(db);
        // Several copies of the tool may share the file; WAL lets a reader
        // go on while one writes, and a commit is on disk for the system
        // when it returns, so a killed program loses nothing committed.
        q.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
        if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !q.next()
            || q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("Журнал не записывается"), q.lastError().text());
        q.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    }
    return true;
}

bool Store::open()
{
    if (!connect() || !(access_ == Access::Read ? readable() : migrate()) || !readColumns()) {
        const QString e = error_;
        close();
        error_ = e;
        return false;
    }
    return true;
}

bool Store::isOpen() const
{
    return open_;
}

void Store::close()
{
    insert_.reset();
    if (QSqlDatabase::contains(connection_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
    open_ = false;
}

int Store::currentSchemaVersion()
{
    return schemaVersionNow;
}

int Store::schemaVersion()
{
    if (!open_)
        return -1;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    // As name resolution sees it: on PostgreSQL the table may be in any
    // schema of the search path (the role's own, since version 15).
    if (!q.exec(location_.postgres
                    ? QStringLiteral("SELECT to_regclass('schema_version') IS NOT NULL")
                    : QStringLiteral("SELECT count(*) > 0 FROM sqlite_master WHERE type = 'table'"
                                     " AND name = 'schema_version'"))
        || !q.next())
        return -1;
    if (!q.value(0).toBool())
        return 0;
    if (!q.exec(QStringLiteral("SELECT version FROM schema_version")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

bool Store::readable()
{
    const int version = schemaVersion();
    if (version < 0)
        return fail(QStringLiteral("Не прочитана версия журнала"),
                    QSqlDatabase::database(connection_, false).lastError().text());
    if (version == 0)
        return fail(QStringLiteral("Журнал пуст"), QStringLiteral("в нём ещё нет событий"));
    return true;
}

bool Store::readColumns()
{
    columns_.clear();
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(location_.postgres ? QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid ="
                                                    " to_regclass('events') AND attnum > 0 AND NOT attisdropped")
                                   : QStringLiteral("SELECT name FROM pragma_table_info('events')")))
        return fail(QStringLiteral("Журнал не читается"), q.lastError().text());
    while (q.next())
        columns_.insert(q.value(0).toString());
    return true;
}

QString Store::oldestWriter()
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (q.exec(QStringLiteral("SELECT oldest_writer FROM schema_version")) && q.next())
        return q.value(0).toString();
    return QString();
}

QString Store::programVersion()
{
    return journal::programVersion();
}

bool Store::migrate()
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    const auto end = [&](bool commit) {
        return q.exec(commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    };
    for (;;) {
        const int version = schemaVersion();
        if (version < 0)
            return fail(QStringLiteral("Не прочитана версия журнала"), q.lastError().text());
        if (version > schemaVersionNow) {
            // A newer program made it; it says which programs may still write.
            const QString oldest = oldestWriter();
            if (oldest.isEmpty()
                || QVersionNumber::fromString(oldest) > QVersionNumber::fromString(journal::programVersion()))
                return fail(QStringLiteral("Журнал ведёт более новая версия программы"),
                            QStringLiteral("писать в него может версия %1 или новее, это версия %2; "
                                           "события этой программы ждут более новую")
                                .arg(oldest.isEmpty() ? QStringLiteral("?") : oldest, journal::programVersion()));
            return true;
        }
        if (version == schemaVersionNow)
            return true;
        // One program at a time brings the schema up; the others wait for
        // the lock and then find it done.
        const bool locked = location_.postgres
                                ? q.exec(QStringLiteral("BEGIN"))
                                      && q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7407600)"))
                                : q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!locked) {
            const QString detail = q.lastError().text();
            end(false);
            return fail(QStringLiteral("Журнал не записывается"), detail);
        }
        if (schemaVersion() != version) {
            end(false);
            continue;
        }
        bool ok = true;
        QString detail;
        for (const QString& statement : migration(version, location_.postgres)) {
            if (!q.exec(statement)) {
                ok = false;
                detail = q.lastError().text();
                break;
            }
        }
        if (ok)
            ok = q.exec(QStringLiteral("UPDATE schema_version SET version = %1").arg(version + 1));
        // Programs older than this one do not know the schema it leaves.
        if (ok && version + 1 >= 4)
            ok = q.exec(QStringLiteral("UPDATE schema_version SET oldest_writer = '%1'").arg(journal::programVersion()));
        if (ok)
            ok = end(true);
        if (!ok) {
            if (detail.isEmpty())
                detail = q.lastError().text();
            end(false);
            return fail(QStringLiteral("Журнал не обновлён"), detail);
        }
    }
}

bool Store::append(const QList<Event>& events)
{
    if (!open_)
        return fail(QStringLiteral("Журнал закрыт"), QString());
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const bool many = events.size() > 1;
    if (many && !db.transaction())
        return fail(QStringLiteral("Журнал не записывается"), db.lastError().text());
    if (!insert_) {
        insert_ = std::make_unique<QSqlQuery>(db);
        if (!insert_->prepare(QStringLiteral("INSERT INTO events (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?,"
                                             " ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (uid) DO NOTHING")
                                  .arg(columns()))) {
            const QString detail = insert_->lastError().text();
            insert_.reset();
            if (many)
                db.rollback();
            return fail(QStringLiteral("Журнал не записывается"), detail);
        }
    }
    QSqlQuery& q = *insert_;
    for (const Event& e : events) {
        q.addBindValue(e.uid);
        q.addBindValue(e.time.toUTC().toString(timeFormat));
        q.addBindValue(e.utcOffset);
        q.addBindValue(kindName(e.kind));
        q.addBindValue(textOrNull(e.login));
        q.addBindValue(textOrNull(e.host));
        q.addBindValue(textOrNull(e.context.port));
        q.addBindValue(e.context.speed ? QVariant(e.context.speed) : QVariant(QMetaType::fromType<int>()));
        q.addBindValue(textOrNull(e.context.parity));
        q.addBindValue(e.context.address ? QVariant(e.context.address) : QVariant(QMetaType::fromType<int>()));
        q.addBindValue(textOrNull(e.context.model));
        q.addBindValue(textOrNull(e.context.modification));
        q.addBindValue(textOrNull(e.context.serial));
        q.addBindValue(textOrNull(e.field));
        q.addBindValue(textOrNull(e.before));
        q.addBindValue(textOrNull(e.value));
        q.addBindValue(e.word >= 0 ? QVariant(e.word) : QVariant(QMetaType::fromType<int>()));
        q.addBindValue(textOrNull(e.readBack));
        q.addBindValue(textOrNull(e.outcome));
        q.addBindValue(e.hasNumber ? QVariant(e.number) : QVariant(QMetaType::fromType<double>()));
        q.addBindValue(textOrNull(e.sentUid.isEmpty() ? QString() : e.sentUid));
        if (!q.exec()) {
            const QString detail = q.lastError().text();
            if (many)
                db.rollback();
            return fail(QStringLiteral("Журнал не записывается"), detail);
        }
    }
    if (many && !db.commit()) {
        const QString detail = db.lastError().text();
        db.rollback();
        return fail(QStringLiteral("Журнал не записывается"), detail);
    }
    return true;
}

bool Store::select(const Filter& filter, const std::function<void(const Event&)>& each)
{
    if (!open_)
        return fail(QStringLiteral("Журнал закрыт"), QString());
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QStringList where;
    QVariantList binds;
    if (!filter.serial.isEmpty()) {
        // Plain containment, the same on both databases whatever the text holds.
        where << QStringLiteral("strpos(serial, ?) > 0");
        if (!location_.postgres)
            where.last() = QStringLiteral("instr(serial, ?) > 0");
        binds << filter.serial;
    }
    if (filter.address > 0) {
        where << QStringLiteral("address = ?");
        binds << filter.address;
    }
    // Dates are the local dates of the one looking: from local midnight.
    if (filter.from.isValid()) {
        where << QStringLiteral("time_utc >= ?");
        binds << QDateTime(filter.from, QTime(0, 0)).toUTC().toString(timeFormat);
    }
    if (filter.to.isValid()) {
        where << QStringLiteral("time_utc < ?");
        binds << QDateTime(filter.to.addDays(1), QTime(0, 0)).toUTC().toString(timeFormat);
    }
    if (!filter.liveReadings) {
        where << QStringLiteral("kind <> ?");
        binds << kindName(Kind::LiveReading);
    }
    QString sql = QStringLiteral("SELECT %1 FROM events").arg(selectColumns(columns_));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY time_utc DESC, id DESC");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec())
        return fail(QStringLiteral("Журнал не читается"), q.lastError().text());
    while (q.next())
        each(eventFrom(q));
    return true;
}

QList<Event> Store::events(const Filter& filter)
{
    QList<Event> list;
    select(filter, [&](const Event& e) { list << e; });
    return list;
}

QList<Event> Store::lastCalibration(const QString& serial)
{
    QList<Event> result;
    if (!open_ || serial.isEmpty())
        return result;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    // The last zero or span command of this detector; its session is the
    // stretch of live readings and commands without a gap of more than ten
    // minutes around it.
    q.prepare(QStringLiteral("SELECT time_utc FROM events WHERE serial = ? AND kind = ?"
                             " ORDER BY time_utc DESC, id DESC"));
    q.addBindValue(serial);
    q.addBindValue(kindName(Kind::GasCalibration));
    if (!q.exec() || !q.next())
        return result;
    const QDateTime last = QDateTime::fromString(q.value(0).toString(), timeFormat);
    q.finish();
    q.prepare(QStringLiteral("SELECT %1 FROM events WHERE serial = ? AND (kind = ? OR kind = ?)"
                             " AND time_utc >= ? AND time_utc <= ? ORDER BY time_utc, id")
                  .arg(selectColumns(columns_)));
    q.addBindValue(serial);
    q.addBindValue(kindName(Kind::GasCalibration));
    q.addBindValue(kindName(Kind::LiveReading));
    q.addBindValue(last.addSecs(-3 * 3600).toString(timeFormat));
    q.addBindValue(last.addSecs(3 * 3600).toString(timeFormat));
    if (!q.exec())
        return result;
    QList<Event> all;
    while (q.next())
        all << eventFrom(q);
    // Keep the session that holds the last command.
    int at = -1;
    for (int i = 0; i < all.size(); ++i)
        if (all[i].kind == Kind::GasCalibration && all[i].time.toString(timeFormat) == last.toString(timeFormat))
            at = i;
    if (at < 0)
        return result;
    int first = at, end = at + 1;
    while (first > 0 && all[first - 1].time.secsTo(all[first].time) <= 600)
        --first;
    while (end < all.size() && all[end - 1].time.secsTo(all[end].time) <= 600)
        ++end;
    return all.mid(first, end - first);
}

} // namespace journal
