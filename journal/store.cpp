#include "store.h"

#include "privatefiles.h"

#include <atomic>
#include <iterator>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <QVersionNumber>

namespace journal {

namespace {

// What this file says for a person, in the run's language where the program
// loads a translation (bgk); the windows load none and show it as written.
struct StoreText
{
    Q_DECLARE_TR_FUNCTIONS(Journal)
};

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
    case 4:
        // Each row's link of the chain over all rows before it, and on a
        // server the server's own time beside the client's. The rows there
        // are linked by the step itself (sealRows).
        return {
            QStringLiteral("ALTER TABLE events ADD COLUMN server_time TEXT"),
            QStringLiteral("ALTER TABLE events ADD COLUMN chain TEXT"),
        };
    case 5:
        // Rows are only ever added.
        if (postgres)
            return {
                QStringLiteral("CREATE OR REPLACE FUNCTION events_append_only() RETURNS trigger"
                               " LANGUAGE plpgsql AS $$ BEGIN"
                               " RAISE EXCEPTION 'journal rows are never changed or removed'; END $$"),
                QStringLiteral("CREATE TRIGGER events_append_only BEFORE UPDATE OR DELETE ON events"
                               " FOR EACH ROW EXECUTE FUNCTION events_append_only()"),
                QStringLiteral("CREATE TRIGGER events_no_truncate BEFORE TRUNCATE ON events"
                               " FOR EACH STATEMENT EXECUTE FUNCTION events_append_only()"),
            };
        return {
            QStringLiteral("CREATE TRIGGER events_no_update BEFORE UPDATE ON events"
                           " BEGIN SELECT RAISE(ABORT, 'journal rows are never changed'); END"),
            QStringLiteral("CREATE TRIGGER events_no_delete BEFORE DELETE ON events"
                           " BEGIN SELECT RAISE(ABORT, 'journal rows are never removed'); END"),
        };
    default:
        return {};
    }
}

const int schemaVersionNow = 6;

// The link before the first row.
const QString chainStart = QString(64, QLatin1Char('0'));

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

QVariant textOrNull(const QString& s)
{
    return s.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

// The columns of the chain, in its order, and how each is written in it.
enum class Value { Text, Integer, Real };
Value valueKind(int column)
{
    switch (column) {
    case 2: case 7: case 9: case 16: return Value::Integer;  // offset, speed, address, word
    case 19: return Value::Real;                              // number
    default: return Value::Text;
    }
}

// A row's content in one fixed form, whatever the database gives back:
// each value as its length and text, NULL as "-".
QByteArray canonical(const QVariantList& values)
{
    QByteArray out;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        QString text;
        if (v.isNull()) {
            out += "-;";
            continue;
        }
        switch (valueKind(i)) {
        case Value::Integer: text = QString::number(v.toLongLong()); break;
        case Value::Real: text = QString::number(v.toDouble(), 'g', 17); break;
        case Value::Text: text = v.toString(); break;
        }
        const QByteArray bytes = text.toUtf8();
        out += QByteArray::number(bytes.size()) + ':' + bytes + ';';
    }
    return out;
}

QString link(const QString& previous, const QVariantList& values)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(previous.toLatin1());
    hash.addData("\n");
    hash.addData(canonical(values));
    return QString::fromLatin1(hash.result().toHex());
}

// The values of a row as they are stored, in the order of columnNames and
// then server_time.
QVariantList rowValues(const Event& e, const QString& serverTime)
{
    const QVariant noInt(QMetaType::fromType<int>());
    return {
        e.uid,
        e.time.toUTC().toString(timeFormat),
        e.utcOffset,
        kindName(e.kind),
        textOrNull(e.login),
        textOrNull(e.host),
        textOrNull(e.context.port),
        e.context.speed ? QVariant(e.context.speed) : noInt,
        textOrNull(e.context.parity),
        e.context.address ? QVariant(e.context.address) : noInt,
        textOrNull(e.context.model),
        textOrNull(e.context.modification),
        textOrNull(e.context.serial),
        textOrNull(e.field),
        textOrNull(e.before),
        textOrNull(e.value),
        e.word >= 0 ? QVariant(e.word) : noInt,
        textOrNull(e.readBack),
        textOrNull(e.outcome),
        e.hasNumber ? QVariant(e.number) : QVariant(QMetaType::fromType<double>()),
        textOrNull(e.sentUid.isEmpty() ? QString() : e.sentUid),
        textOrNull(serverTime),
    };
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
    return names.join(QStringLiteral(", ")) + QStringLiteral(", ") + unknown
           + (present.contains(QStringLiteral("chain")) ? QStringLiteral(", id, chain") : QStringLiteral(", id, NULL"));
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
    e.id = q.value(22).toLongLong();
    e.chain = q.value(23).toString();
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
            *error = StoreText::tr("BGK_JOURNAL: не адрес базы PostgreSQL");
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
                *error = StoreText::tr("BGK_JOURNAL: ожидается ключ=значение");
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
        *error = StoreText::tr("BGK_JOURNAL: ожидается путь к файлу SQLite или база PostgreSQL");
        return false;
    }
    if (loc->postgres && loc->database.isEmpty()) {
        *error = StoreText::tr("BGK_JOURNAL: не указана база данных (dbname)");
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

QString Location::shown() const
{
    return postgres ? describe() : QDir::toNativeSeparators(path);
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
    error_ = what + QStringLiteral(" (") + location_.shown() + QStringLiteral("): ") + detail;
    return false;
}

bool Store::connect()
{
    close();
    error_.clear();
    QSqlDatabase db = QSqlDatabase::addDatabase(
        location_.postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), connection_);
    if (!db.isValid())
        return fail(StoreText::tr("Нет драйвера базы данных"),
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
            return fail(StoreText::tr("Журнала нет"), StoreText::tr("файл не найден"));
        const bool unwritable = !(file.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther))
                                || !QFileInfo(file.absolutePath()).isWritable();
        // Events not yet moved from the -wal file into the journal are read
        // from it; a journal without one is read as the file it is.
        const bool pending = QFileInfo(location_.path + QStringLiteral("-wal")).size() > 0;
        QUrl uri = QUrl::fromLocalFile(file.absoluteFilePath());
        uri.setQuery(unwritable && !pending ? QStringLiteral("immutable=1") : QStringLiteral("mode=ro"));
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
            return fail(StoreText::tr("Не удалось создать папку журнала"), error);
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
        return fail(StoreText::tr("Не удалось открыть журнал"), db.lastError().text());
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
            return fail(StoreText::tr("Журнал не записывается"), q.lastError().text());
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
        return fail(StoreText::tr("Не прочитана версия журнала"),
                    QSqlDatabase::database(connection_, false).lastError().text());
    if (version == 0)
        return fail(StoreText::tr("Журнал пуст"), StoreText::tr("в нём ещё нет событий"));
    return true;
}

bool Store::readColumns()
{
    columns_.clear();
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(location_.postgres ? QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid ="
                                                    " to_regclass('events') AND attnum > 0 AND NOT attisdropped")
                                   : QStringLiteral("SELECT name FROM pragma_table_info('events')")))
        return fail(StoreText::tr("Журнал не читается"), q.lastError().text());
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
            return fail(StoreText::tr("Не прочитана версия журнала"), q.lastError().text());
        if (version > schemaVersionNow) {
            // A newer program made it; it says which programs may still write.
            const QString oldest = oldestWriter();
            if (oldest.isEmpty()
                || QVersionNumber::fromString(oldest) > QVersionNumber::fromString(journal::programVersion()))
                return fail(StoreText::tr("Журнал ведёт более новая версия программы"),
                            StoreText::tr("писать в него может версия %1 или новее, это версия %2; "
                                          "события этой программы ждут более новую")
                                .arg(oldest.isEmpty() ? QStringLiteral("?") : oldest,
                                     journal::programVersion()));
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
            return fail(StoreText::tr("Журнал не записывается"), detail);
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
        if (ok && version == 4) {
            ok = sealRows();
            detail = error_;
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
            return fail(StoreText::tr("Журнал не обновлён"), detail);
        }
    }
}

bool Store::begin()
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // One writer at a time links its rows to the last one: the chain stays
    // one line however many programs write.
    const bool ok = location_.postgres
                        ? q.exec(QStringLiteral("BEGIN")) && q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7407601)"))
                        : q.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!ok) {
        fail(StoreText::tr("Журнал не записывается"), q.lastError().text());
        q.exec(QStringLiteral("ROLLBACK"));
    }
    return ok;
}

bool Store::end(bool commit)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (commit && q.exec(QStringLiteral("COMMIT")))
        return true;
    const QString detail = q.lastError().text();
    q.exec(QStringLiteral("ROLLBACK"));
    if (commit)
        fail(StoreText::tr("Журнал не записывается"), detail);
    return false;
}

bool Store::append(const QList<Event>& events)
{
    if (!open_)
        return fail(StoreText::tr("Журнал закрыт"), QString());
    if (access_ == Access::Read)
        return fail(StoreText::tr("Журнал открыт для чтения"), QString());
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!insert_) {
        insert_ = std::make_unique<QSqlQuery>(db);
        head_ = std::make_unique<QSqlQuery>(db);
        const QString marks = QStringLiteral("?, ").repeated(std::size(columnNames) + 1) + QStringLiteral("?");
        const bool prepared =
            insert_->prepare(QStringLiteral("INSERT INTO events (%1, server_time, chain) VALUES (%2)"
                                            " ON CONFLICT (uid) DO NOTHING")
                                 .arg(columns(), marks))
            && head_->prepare(location_.postgres
                                  ? QStringLiteral("SELECT (SELECT chain FROM events ORDER BY id DESC LIMIT 1),"
                                                   " to_char(clock_timestamp() AT TIME ZONE 'UTC',"
                                                   " 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')")
                                  : QStringLiteral("SELECT (SELECT chain FROM events ORDER BY id DESC LIMIT 1), NULL"));
        if (!prepared) {
            const QString detail = insert_->lastError().text() + head_->lastError().text();
            insert_.reset();
            head_.reset();
            return fail(StoreText::tr("Журнал не записывается"), detail);
        }
    }
    if (!begin())
        return false;
    QSqlQuery& head = *head_;
    if (!head.exec() || !head.next()) {
        const QString detail = head.lastError().text();
        end(false);
        return fail(StoreText::tr("Журнал не записывается"), detail);
    }
    QString previous = head.value(0).isNull() ? chainStart : head.value(0).toString();
    const QString serverTime = head.value(1).toString();
    head.finish();
    QList<Event> rows = events;
    if (beforeLinking_ && !beforeLinking_(&rows)) {
        end(false);
        return false;
    }
    QSqlQuery& q = *insert_;
    for (const Event& e : rows) {
        const QVariantList values = rowValues(e, serverTime);
        const QString chain = link(previous, values);
        for (const QVariant& v : values)
            q.addBindValue(v);
        q.addBindValue(chain);
        if (!q.exec()) {
            const QString detail = q.lastError().text();
            end(false);
            return fail(StoreText::tr("Журнал не записывается"), detail);
        }
        // An event kept already is skipped and adds no link.
        if (q.numRowsAffected() > 0)
            previous = chain;
    }
    return end(true);
}

bool Store::sealRows()
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery rows(db), update(db);
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT id, %1, server_time FROM events ORDER BY id").arg(columns()))
        || !update.prepare(QStringLiteral("UPDATE events SET chain = ? WHERE id = ?")))
        return fail(StoreText::tr("Журнал не обновлён"), rows.lastError().text());
    QList<QPair<qint64, QString>> links;
    QString previous = chainStart;
    while (rows.next()) {
        QVariantList values;
        for (int i = 1; i < rows.record().count(); ++i)
            values << rows.value(i);
        previous = link(previous, values);
        links.append({rows.value(0).toLongLong(), previous});
    }
    rows.finish();
    for (const auto& [id, chain] : links) {
        update.addBindValue(chain);
        update.addBindValue(id);
        if (!update.exec())
            return fail(StoreText::tr("Журнал не обновлён"), update.lastError().text());
    }
    return true;
}

bool Store::verify(Verdict* verdict)
{
    *verdict = Verdict();
    if (!open_)
        return fail(StoreText::tr("Журнал закрыт"), QString());
    if (!columns_.contains(QStringLiteral("chain")))
        return fail(StoreText::tr("Журнал без цепочки"),
                    StoreText::tr("его вела версия программы до неё"));
    QSqlQuery rows(QSqlDatabase::database(connection_, false));
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT id, %1, server_time, chain FROM events ORDER BY id").arg(columns())))
        return fail(StoreText::tr("Журнал не читается"), rows.lastError().text());
    QString previous = chainStart;
    const int chainAt = int(std::size(columnNames)) + 2;
    while (rows.next()) {
        QVariantList values;
        for (int i = 1; i < chainAt; ++i)
            values << rows.value(i);
        const QString expected = link(previous, values);
        const QString kept = rows.value(chainAt).toString();
        ++verdict->rows;
        if (kept != expected && verdict->intact) {
            verdict->intact = false;
            verdict->brokenId = rows.value(0).toLongLong();
            verdict->brokenUid = rows.value(1).toString();
        }
        previous = kept;
        verdict->lastId = rows.value(0).toLongLong();
        verdict->lastChain = kept;
    }
    return true;
}

bool Store::select(const Filter& filter, const std::function<void(const Event&)>& each)
{
    if (!open_)
        return fail(StoreText::tr("Журнал закрыт"), QString());
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QStringList where;
    QVariantList binds;
    if (!filter.serial.isEmpty() && filter.exactSerial) {
        where << QStringLiteral("serial = ?");
        binds << filter.serial;
    } else if (!filter.serial.isEmpty()) {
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
    QString kinds;
    for (Kind k : filter.kinds)
        kinds += (kinds.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1Char('\'') + kindName(k) + QLatin1Char('\'');
    // The newest rows are found among those kinds by the index of each
    // detector's rows; the rows they name need no second look.
    if (!kinds.isEmpty() && !filter.newestPerDetector)
        where << QStringLiteral("kind IN (%1)").arg(kinds);
    // The detectors found one after the other in the index of their rows,
    // and the newest row of each looked up there, rather than the whole
    // journal read and grouped: the time goes with the detectors, not the rows.
    if (filter.newestPerDetector)
        where << QStringLiteral("id IN (WITH RECURSIVE s(serial) AS ("
                                "SELECT min(serial) FROM events WHERE serial > ''"
                                " UNION ALL SELECT (SELECT min(serial) FROM events WHERE serial > s.serial)"
                                " FROM s WHERE s.serial IS NOT NULL)"
                                " SELECT (SELECT e.id FROM events e WHERE e.serial = s.serial%1"
                                " ORDER BY e.time_utc DESC, e.id DESC LIMIT 1) FROM s WHERE s.serial IS NOT NULL)")
                     .arg(kinds.isEmpty() ? QString() : QStringLiteral(" AND e.kind IN (%1)").arg(kinds));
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
        return fail(StoreText::tr("Журнал не читается"), q.lastError().text());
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
