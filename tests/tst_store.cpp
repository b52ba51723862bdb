// The journal's database, the same cases on SQLite and on a real PostgreSQL
// server: events kept with every field, each once, given back newest first
// and by the filters of the journal window; the schema created on first use
// and brought up from an older version; where BGK_JOURNAL points.
#include "journalfixture.h"
#include "store.h"
#include "recorder.h"
#include "seams.h"
#include "sink.h"
#include "columns.h"

#include <QSqlDatabase>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace journal;
using journaltest::makeEvent;

class TestStore : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    void backendRows()
    {
        QTest::addColumn<QString>("backend");
        for (const QString& b : journaltest::backends())
            QTest::newRow(qPrintable(b)) << b;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The PostgreSQL cases are not optional: the test run starts the server.
        QVERIFY2(!qEnvironmentVariableIsEmpty("BGK_TEST_PGHOST"),
                 "BGK_TEST_PGHOST: run through ctest, which starts the PostgreSQL server");
    }

    void keepsEveryField_data() { backendRows(); }
    void keepsEveryField()
    {
        QFETCH(QString, backend);
        Store store(journaltest::freshLocation(backend, dir));
        QVERIFY2(store.open(), qPrintable(store.error()));
        QCOMPARE(store.schemaVersion(), Store::currentSchemaVersion());

        const QDateTime t(QDate(2026, 12, 16), QTime(9, 4, 13, 250), Qt::UTC);
        Event w = makeEvent(Kind::ConfigWrite, QStringLiteral("LV74055681"), 7, t, QStringLiteral("1,5"));
        w.field = QStringLiteral("Порог 1, \"верхний\"\nвторая строка");
        w.before = QStringLiteral("1");
        w.word = 150;
        w.readBack = QStringLiteral("1,5");
        w.outcome = QString::fromUtf8(confirmedText);
        w.utcOffset = -(3 * 3600 + 1800);
        Event live = makeEvent(Kind::LiveReading, QStringLiteral("LV74055681"), 7, t.addSecs(2), QStringLiteral("2,20"));
        live.number = 2.2;
        live.hasNumber = true;
        live.word = 0;
        Event bare;
        bare.kind = Kind::Connect;
        bare.time = t.addSecs(1);
        bare.uid = QStringLiteral("bare");
        bare.outcome = QString::fromUtf8(noPortText);
        QVERIFY2(store.append({w, bare, live}), qPrintable(store.error()));

        const QList<Event> got = store.events(Filter());
        QCOMPARE(got.size(), 3);
        // Newest first.
        QCOMPARE(got[0].uid, live.uid);
        QCOMPARE(got[1].uid, bare.uid);
        QCOMPARE(got[2].uid, w.uid);
        const Event& g = got[2];
        QCOMPARE(g.kind, w.kind);
        QCOMPARE(g.time, w.time);
        QCOMPARE(g.time.timeSpec(), Qt::UTC);
        QCOMPARE(g.utcOffset, w.utcOffset);
        QCOMPARE(g.login, w.login);
        QCOMPARE(g.host, w.host);
        QCOMPARE(g.context.port, w.context.port);
        QCOMPARE(g.context.speed, w.context.speed);
        QCOMPARE(g.context.parity, w.context.parity);
        QCOMPARE(g.context.address, w.context.address);
        QCOMPARE(g.context.model, w.context.model);
        QCOMPARE(g.context.modification, w.context.modification);
        QCOMPARE(g.context.serial, w.context.serial);
        QCOMPARE(g.field, w.field);
        QCOMPARE(g.before, w.before);
        QCOMPARE(g.value, w.value);
        QCOMPARE(g.word, 150);
        QCOMPARE(g.readBack, w.readBack);
        QCOMPARE(g.outcome, w.outcome);
        QVERIFY(!g.hasNumber);
        QVERIFY(got[0].hasNumber);
        QCOMPARE(got[0].number, 2.2);
        QCOMPARE(got[0].word, 0);
        QCOMPARE(got[1].word, -1);
        QCOMPARE(got[1].context.address, 0);
        QCOMPARE(got[1].context.serial, QString());
    }

    // A write recorded as sent and never completed is told apart from one
    // whose outcome came, by every reader, and the outcome names its row.
    void sentWithoutOutcome_data() { backendRows(); }
    void sentWithoutOutcome()
    {
        QFETCH(QString, backend);
        Store store(journaltest::freshLocation(backend, dir));
        QVERIFY2(store.open(), qPrintable(store.error()));
        const QDateTime t = QDateTime::currentDateTimeUtc();
        Event lost = journaltest::makeEvent(Kind::ConfigWrite, QStringLiteral("LV74060340"), 2, t.addSecs(-2));
        Event landed = journaltest::makeEvent(Kind::ConfigWrite, QStringLiteral("LV74060340"), 2, t.addSecs(-1));
        lost.outcome = landed.outcome = QString::fromUtf8(sentText);
        Event outcome = journaltest::makeEvent(Kind::ConfigWrite, QStringLiteral("LV74060340"), 2, t);
        outcome.outcome = QString::fromUtf8(confirmedText);
        outcome.sentUid = landed.uid;
        QVERIFY2(store.append({lost, landed, outcome}), qPrintable(store.error()));
        const QList<Event> kept = store.events(Filter());
        QCOMPARE(kept.size(), 3);
        QCOMPARE(kept[0].sentUid, landed.uid);
        QVERIFY(!kept[0].isSent());
        QCOMPARE(columnText(kept[0], OutcomeColumn), QString::fromUtf8(confirmedText));
        QCOMPARE(kept[1].uid, landed.uid);
        QVERIFY(kept[1].outcomeKnown);
        QCOMPARE(columnText(kept[1], OutcomeColumn), QString::fromUtf8(sentText));
        QCOMPARE(kept[2].uid, lost.uid);
        QVERIFY(!kept[2].outcomeKnown);
        QCOMPARE(columnText(kept[2], OutcomeColumn), QString::fromUtf8(unknownOutcomeText));
    }

    // A role whose tables land in a schema of its own (the usual set-up
    // since PostgreSQL 15, where the public schema takes no new tables) has
    // its journal made there, found there again and written.
    void roleWithItsOwnSchema()
    {
        const Location admin = journaltest::freshLocation(QStringLiteral("postgresql"), dir);
        const QString role = QStringLiteral("fieldsvc_%1").arg(QCoreApplication::applicationPid());
        QString error;
        QVERIFY2(journaltest::postgresExec(admin.database,
                                           {QStringLiteral("DROP ROLE IF EXISTS %1").arg(role),
                                            QStringLiteral("CREATE ROLE %1 LOGIN").arg(role),
                                            QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"),
                                            QStringLiteral("CREATE SCHEMA AUTHORIZATION %1").arg(role)},
                                           &error),
                 qPrintable(error));
        Location loc = admin;
        loc.user = role;
        const Event e = journaltest::makeEvent(Kind::Connect, QStringLiteral("LV74060340"), 2,
                                               QDateTime::currentDateTimeUtc());
        for (int run = 0; run < 2; ++run) {
            Store store(loc);
            QVERIFY2(store.open(), qPrintable(store.error()));
            QCOMPARE(store.schemaVersion(), Store::currentSchemaVersion());
            QVERIFY2(store.append({e}), qPrintable(store.error()));
            QCOMPARE(store.events(Filter()).size(), 1);
        }
        QVERIFY2(journaltest::postgresExec(admin.database,
                                           {QStringLiteral("SELECT uid FROM %1.events").arg(role)}, &error),
                 qPrintable(error));
    }

    // The set-up the README gives: the owner's run makes the journal, the
    // project's SQL file leaves the tools' role reading and adding rows and
    // nothing else, and the journal itself refuses changes from anyone.
    void toolsRoleMayOnlyReadAndAdd()
    {
        const Location admin = journaltest::freshLocation(QStringLiteral("postgresql"), dir);
        const QString owner = QStringLiteral("owner_%1").arg(QCoreApplication::applicationPid());
        const QString tools = QStringLiteral("tools_%1").arg(QCoreApplication::applicationPid());
        QString error;
        QVERIFY2(journaltest::postgresExec(admin.database,
                                           {QStringLiteral("DROP ROLE IF EXISTS %1").arg(owner),
                                            QStringLiteral("DROP ROLE IF EXISTS %1").arg(tools),
                                            QStringLiteral("CREATE ROLE %1 LOGIN").arg(owner),
                                            QStringLiteral("CREATE ROLE %1 LOGIN").arg(tools),
                                            QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"),
                                            QStringLiteral("CREATE SCHEMA AUTHORIZATION %1").arg(owner)},
                                           &error),
                 qPrintable(error));
        Location asOwner = admin, asTools = admin;
        asOwner.user = owner;
        asTools.user = tools;
        const QDateTime t = QDateTime::currentDateTimeUtc();
        {
            Store store(asOwner);
            QVERIFY2(store.open(), qPrintable(store.error()));
            QVERIFY(store.append({makeEvent(Kind::Connect, QStringLiteral("LV74060340"), 2, t)}));
        }
        QProcess psql;
        psql.start(QStringLiteral("psql"), {"-q", "-h", admin.host, "-U", "bgk", "-d", admin.database, "-v",
                                            "owner=" + owner, "-v", "tools=" + tools, "-f",
                                            QStringLiteral(BGK_SOURCE_DIR "/journal/postgres-roles.sql")});
        QVERIFY(psql.waitForFinished(30000));
        QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());

        Store store(asTools);
        QVERIFY2(store.open(), qPrintable(store.error()));
        QVERIFY2(store.append({makeEvent(Kind::Connect, QStringLiteral("LV74060340"), 2, t.addSecs(1))}),
                 qPrintable(store.error()));
        QCOMPARE(store.events(Filter()).size(), 2);
        Store::Verdict verdict;
        QVERIFY(store.verify(&verdict));
        QVERIFY(verdict.intact);
        QCOMPARE(verdict.rows, 2);
        store.close();

        const auto refused = [&](const QString& role, const QString& statement, const QString& why) {
            QProcess p;
            p.start(QStringLiteral("psql"), {"-q", "-v", "ON_ERROR_STOP=1", "-h", admin.host, "-U", role, "-d",
                                             admin.database, "-c", statement});
            p.waitForFinished(30000);
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            return p.exitCode() != 0 && err.contains(why) ? QString() : statement + QStringLiteral(": ") + err;
        };
        const QString denied = QStringLiteral("permission denied");
        const QString never = QStringLiteral("never changed or removed");
        for (const QString& failure :
             {refused(tools, QStringLiteral("UPDATE events SET value = 'x'"), denied),
              refused(tools, QStringLiteral("DELETE FROM events"), denied),
              refused(tools, QStringLiteral("UPDATE schema_version SET version = 1"), denied),
              refused(owner, QStringLiteral("UPDATE events SET value = 'x'"), never),
              refused(owner, QStringLiteral("DELETE FROM events"), never),
              refused(owner, QStringLiteral("TRUNCATE events"), never)})
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Each event is sent to the database once, also when it is handed over
    // again (a spill file taken in after the event was written).
    void oneInsertPerEvent_data() { backendRows(); }
    void oneInsertPerEvent()
    {
        QFETCH(QString, backend);
        const Location loc = journaltest::freshLocation(backend, dir);
        {
            Store store(loc);
            QVERIFY2(store.open(), qPrintable(store.error()));
        }
        const bool pg = backend == QLatin1String("postgresql");
        QStringList counting{QStringLiteral("CREATE TABLE tries (n INTEGER)")};
        if (pg)
            counting << QStringLiteral("CREATE FUNCTION count_try() RETURNS trigger AS $$ BEGIN"
                                       " INSERT INTO tries VALUES (1); RETURN NEW; END $$ LANGUAGE plpgsql")
                     << QStringLiteral("CREATE TRIGGER count BEFORE INSERT ON events FOR EACH ROW"
                                       " EXECUTE FUNCTION count_try()");
        else
            counting << QStringLiteral("CREATE TRIGGER count BEFORE INSERT ON events"
                                       " BEGIN INSERT INTO tries VALUES (1); END");
        QString error;
        if (pg) {
            QVERIFY2(journaltest::postgresExec(loc.database, counting, &error), qPrintable(error));
        } else {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
            db.setDatabaseName(loc.path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            for (const QString& statement : counting)
                QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("count"));
        // On the server the events first wait in the spill file, the
        // database refusing connections, and are written when it takes them.
        const QString allow = QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2").arg(loc.database);
        if (pg)
            QVERIFY2(journaltest::postgresExec(QStringLiteral("postgres"), {allow.arg(QStringLiteral("false"))}, &error),
                     qPrintable(error));
        QStringList boxes;
        seams::hooks().infoBox = [&](const QString& text) { boxes << text; };
        const auto reset = qScopeGuard([] { seams::resetHooks(); });
        {
            Recorder recorder(loc, {dir.filePath(QStringLiteral("once-%1/journal").arg(backend))}, 0);
            installSink(&recorder);
            recorder.start();
            for (int i = 0; i < 5; ++i)
                configRead(QStringLiteral("Порог 1"), QString::number(i), true);
            if (pg) {
                QCOMPARE(recorder.waiting(), 5);
                QVERIFY(!recorder.spillFiles().isEmpty());
                QVERIFY2(journaltest::postgresExec(QStringLiteral("postgres"), {allow.arg(QStringLiteral("true"))}, &error),
                         qPrintable(error));
                recorder.flush();
            }
            QTRY_VERIFY2(recorder.available(), qPrintable(recorder.lastError()));
            QVERIFY(recorder.spillFiles().isEmpty());
            installSink(nullptr);
        }
        QCOMPARE(boxes.size(), pg ? 1 : 0);
        Store store(loc);
        QVERIFY(store.open());
        QCOMPARE(store.events(Filter()).size(), 5);
        const QString db = QStringLiteral("tries-%1").arg(backend);
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), db);
            if (pg) {
                d.setHostName(loc.host);
                d.setUserName(loc.user);
            }
            d.setDatabaseName(pg ? loc.database : loc.path);
            QVERIFY(d.open());
            QSqlQuery q(d);
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM tries")) && q.next());
            QCOMPARE(q.value(0).toInt(), 5);
            // The server's own time beside the computer's, where there is a server.
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM events WHERE server_time >= time_utc")) && q.next());
            QCOMPARE(q.value(0).toInt(), pg ? 5 : 0);
        }
        QSqlDatabase::removeDatabase(db);
    }

    // An event handed twice (taken in from a spill file after it was
    // written) is kept once; a failing batch keeps nothing of itself.
    void eachEventOnce_data() { backendRows(); }
    void eachEventOnce()
    {
        QFETCH(QString, backend);
        Store store(journaltest::freshLocation(backend, dir));
        QVERIFY2(store.open(), qPrintable(store.error()));
        const QDateTime t = QDateTime::currentDateTimeUtc();
        const Event a = makeEvent(Kind::Connect, QStringLiteral("LV1"), 1, t);
        const Event b = makeEvent(Kind::Connect, QStringLiteral("LV1"), 1, t.addSecs(1));
        QVERIFY2(store.append({a}), qPrintable(store.error()));
        QVERIFY2(store.append({a, b}), qPrintable(store.error()));
        QVERIFY(store.append({b}));
        QCOMPARE(store.events(Filter()).size(), 2);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("address");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QStringList>("values"); // newest first
        for (const QString& b : journaltest::backends()) {
            auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(b + QLatin1Char(' ') + QLatin1String(name))) << b;
            };
            row("everything") << QString() << 0 << QDate() << QDate() << true
                              << QStringList{"e", "d", "c", "b", "a"};
            row("whole serial") << "LV74055681" << 0 << QDate() << QDate() << true
                                << QStringList{"d", "b", "a"};
            row("part of serial") << "7602" << 0 << QDate() << QDate() << true << QStringList{"e", "c"};
            row("address") << QString() << 3 << QDate() << QDate() << true << QStringList{"d", "c"};
            row("serial and address") << "LV7405" << 3 << QDate() << QDate() << true << QStringList{"d"};
            row("from a date") << QString() << 0 << QDate(2026, 3, 2) << QDate() << true
                               << QStringList{"e", "d", "c"};
            row("up to a date") << QString() << 0 << QDate() << QDate(2026, 3, 2) << true
                                << QStringList{"c", "b", "a"};
            row("one day") << QString() << 0 << QDate(2026, 3, 2) << QDate(2026, 3, 2) << true
                           << QStringList{"c"};
            row("no live readings") << QString() << 0 << QDate() << QDate() << false
                                    << QStringList{"e", "d", "c", "a"};
            row("no match") << "LV9" << 0 << QDate() << QDate() << true << QStringList{};
        }
    }
    void filters()
    {
        QFETCH(QString, backend);
        QFETCH(QString, serial);
        QFETCH(int, address);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, live);
        QFETCH(QStringList, values);
        Store store(journaltest::freshLocation(backend, dir));
        QVERIFY2(store.open(), qPrintable(store.error()));
        // Dates are local: the 12:00 local times stay on their day whatever
        // the zone of the machine.
        auto at = [](int day, int hour) {
            return QDateTime(QDate(2026, 3, day), QTime(hour, 0), Qt::LocalTime).toUTC();
        };
        QVERIFY(store.append({
            makeEvent(Kind::Connect, QStringLiteral("LV74055681"), 1, at(1, 10), QStringLiteral("a")),
            makeEvent(Kind::LiveReading, QStringLiteral("LV74055681"), 1, at(1, 12), QStringLiteral("b")),
            makeEvent(Kind::Connect, QStringLiteral("LV76021761"), 3, at(2, 12), QStringLiteral("c")),
            makeEvent(Kind::ConfigRead, QStringLiteral("LV74055681"), 3, at(3, 0), QStringLiteral("d")),
            makeEvent(Kind::ConfigRead, QStringLiteral("LV76021761"), 5, at(4, 23), QStringLiteral("e")),
        }));
        Filter f;
        f.serial = serial;
        f.address = address;
        f.from = from;
        f.to = to;
        f.liveReadings = live;
        QStringList got;
        for (const Event& e : store.events(f))
            got << e.value;
        QCOMPARE(got, values);
    }

    // A journal of the first version, written by an earlier tool, is
    // brought up to date and keeps its events.
    // A journal as the first version of the tool left it, with one event.
    // Runs statements in the journal as another program would.
    static bool exec(const Location& loc, const QStringList& statements)
    {
        QString error;
        if (loc.postgres)
            return journaltest::postgresExec(loc.database, statements, &error);
        bool ok = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(loc.path);
            ok = db.open();
            QSqlQuery q(db);
            for (const QString& s : statements)
                ok = ok && q.exec(s);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        return ok;
    }

    static bool makeFirstVersion(const Location& loc)
    {
        const QStringList v1 = {
            "CREATE TABLE schema_version (version INTEGER NOT NULL)",
            "INSERT INTO schema_version (version) VALUES (1)",
            QStringLiteral("CREATE TABLE events (id %1, uid TEXT NOT NULL UNIQUE,"
                           " time_utc TEXT NOT NULL, utc_offset INTEGER NOT NULL, kind TEXT NOT NULL,"
                           " login TEXT, host TEXT, port TEXT, speed INTEGER, parity TEXT,"
                           " address INTEGER, model TEXT, modification TEXT, serial TEXT, field TEXT,"
                           " before_value TEXT, value TEXT, word INTEGER, read_back TEXT, outcome TEXT)")
                .arg(loc.postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY"),
            "INSERT INTO events (uid, time_utc, utc_offset, kind, serial, value, word)"
            " VALUES ('old', '2025-01-02T03:04:05.000Z', 10800, 'config-read', 'LV74055681', '4,4', NULL)",
        };
        if (!loc.postgres)
            QDir().mkpath(QFileInfo(loc.path).absolutePath());
        return exec(loc, v1);
    }

    void migratesOlderSchema_data() { backendRows(); }
    void migratesOlderSchema()
    {
        QFETCH(QString, backend);
        const Location loc = journaltest::freshLocation(backend, dir);
        QVERIFY(makeFirstVersion(loc));
        Store store(loc);
        QVERIFY2(store.open(), qPrintable(store.error()));
        QCOMPARE(store.schemaVersion(), Store::currentSchemaVersion());
        Event live = makeEvent(Kind::LiveReading, QStringLiteral("LV74055681"), 1,
                           QDateTime::currentDateTimeUtc(), QStringLiteral("0,50"));
        live.number = 0.5;
        live.hasNumber = true;
        QVERIFY2(store.append({live}), qPrintable(store.error()));
        const QList<Event> got = store.events(Filter());
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[1].uid, QStringLiteral("old"));
        QCOMPARE(got[1].value, QStringLiteral("4,4"));
        QCOMPARE(got[1].time, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
        QVERIFY(!got[1].hasNumber);
        QCOMPARE(got[0].number, 0.5);
        store.close();
        // Opening again finds nothing to do.
        QVERIFY(store.open());
        QCOMPARE(store.events(Filter()).size(), 2);
    }

    // A journal a newer program made: written only when it names this
    // program among those that may write it, always read by a viewer, which
    // changes nothing.
    void newerJournal_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("oldestWriter");
        QTest::addColumn<bool>("writes");
        for (const QString& b : journaltest::backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(", for newer writers only"))) << b << "99.0" << false;
            QTest::newRow(qPrintable(b + QStringLiteral(", this program may write")))
                << b << Store::programVersion() << true;
        }
    }
    void newerJournal()
    {
        QFETCH(QString, backend);
        QFETCH(QString, oldestWriter);
        QFETCH(bool, writes);
        const Location loc = journaltest::freshLocation(backend, dir);
        {
            Store store(loc);
            QVERIFY(store.open());
            QCOMPARE(store.oldestWriter(), Store::programVersion());
            QVERIFY(store.append({makeEvent(Kind::Connect, QStringLiteral("LV74055681"), 1,
                                            QDateTime::currentDateTimeUtc())}));
        }
        const QStringList bump{QStringLiteral("UPDATE schema_version SET version = 99, oldest_writer = '%1'")
                                   .arg(oldestWriter),
                               QStringLiteral("ALTER TABLE events ADD COLUMN later TEXT")};
        QVERIFY(exec(loc, bump));
        Store store(loc);
        QCOMPARE(store.open(), writes);
        if (!writes) {
            QVERIFY2(store.error().contains(QStringLiteral("более новая версия программы")), qPrintable(store.error()));
            QVERIFY(store.error().contains(QStringLiteral("99.0")));
            QVERIFY(!store.isOpen());
        } else {
            QVERIFY(store.append({makeEvent(Kind::Connect, QStringLiteral("LV74055681"), 1,
                                            QDateTime::currentDateTimeUtc())}));
        }
        Store viewer(loc, Store::Access::Read);
        QVERIFY2(viewer.open(), qPrintable(viewer.error()));
        QCOMPARE(viewer.events(Filter()).size(), writes ? 2 : 1);
        QCOMPARE(viewer.schemaVersion(), 99);
    }

    // A viewer reads a journal of the first version as it is: it does not
    // bring it up, nor make a journal where there is none.
    void viewerNeverMigratesNorCreates_data() { backendRows(); }
    void viewerNeverMigratesNorCreates()
    {
        QFETCH(QString, backend);
        const Location loc = journaltest::freshLocation(backend, dir);
        QVERIFY(makeFirstVersion(loc));
        {
            Store viewer(loc, Store::Access::Read);
            QVERIFY2(viewer.open(), qPrintable(viewer.error()));
            const QList<Event> got = viewer.events(Filter());
            QCOMPARE(got.size(), 1);
            QCOMPARE(got[0].value, QStringLiteral("4,4"));
            QVERIFY(got[0].outcomeKnown);
            QVERIFY(!viewer.append({makeEvent(Kind::Connect, QStringLiteral("LV1"), 1, QDateTime::currentDateTimeUtc())}));
            QCOMPARE(viewer.schemaVersion(), 1);
        }
        if (backend == QLatin1String("sqlite")) {
            Location none;
            none.path = dir.filePath(QStringLiteral("none/journal.sqlite"));
            Store viewer(none, Store::Access::Read);
            QVERIFY(!viewer.open());
            QVERIFY(!QFileInfo::exists(QFileInfo(none.path).path()));
        }
    }

    // A journal file nobody may write, in a folder nobody may write: a
    // viewer opens it, shows it and leaves it byte for byte as it was, with
    // no -wal or -shm file beside it.
    void viewerOfReadOnlyFile()
    {
        const Location loc = journaltest::freshLocation(QStringLiteral("sqlite"), dir);
        {
            Store store(loc);
            QVERIFY(store.open());
            QVERIFY(store.append({makeEvent(Kind::Connect, QStringLiteral("LV74055681"), 1,
                                            QDateTime::currentDateTimeUtc())}));
        }
        const QString folder = QFileInfo(loc.path).path();
        QVERIFY(!QFileInfo::exists(loc.path + QStringLiteral("-wal")));
        QFile::setPermissions(loc.path, QFile::ReadOwner | QFile::ReadGroup);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::setPermissions(loc.path, QFile::ReadOwner | QFile::WriteOwner);
        });
        QFile before(loc.path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        const QDateTime modified = QFileInfo(loc.path).lastModified();
        {
            Store viewer(loc, Store::Access::Read);
            QVERIFY2(viewer.open(), qPrintable(viewer.error()));
            QCOMPARE(viewer.events(Filter()).size(), 1);
        }
        QFile after(loc.path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
        QCOMPARE(QFileInfo(loc.path).lastModified(), modified);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(loc.path).fileName()});
    }

    // The report's plot: the live readings and commands around the last
    // zero or span of one detector, not those of an earlier visit.
    void lastCalibration_data() { backendRows(); }
    void lastCalibration()
    {
        QFETCH(QString, backend);
        Store store(journaltest::freshLocation(backend, dir));
        QVERIFY(store.open());
        const QString sn = QStringLiteral("LV74055681");
        const QDateTime t0(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
        const QDateTime t1(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        QList<Event> events;
        events << makeEvent(Kind::GasCalibration, sn, 1, t0, QStringLiteral("old"));
        events << makeEvent(Kind::LiveReading, sn, 1, t0.addSecs(2), QStringLiteral("old"));
        for (int i = 0; i < 10; ++i)
            events << makeEvent(Kind::LiveReading, sn, 1, t1.addSecs(2 * i), QStringLiteral("r%1").arg(i));
        events << makeEvent(Kind::GasCalibration, sn, 1, t1.addSecs(5), QStringLiteral("zero"));
        events << makeEvent(Kind::GasCalibration, sn, 1, t1.addSecs(11), QStringLiteral("span"));
        events << makeEvent(Kind::LiveReading, QStringLiteral("LV74055682"), 1, t1.addSecs(3), QStringLiteral("other"));
        events << makeEvent(Kind::ConfigWrite, sn, 1, t1.addSecs(4), QStringLiteral("write"));
        QVERIFY(store.append(events));
        QStringList got;
        for (const Event& e : store.lastCalibration(sn))
            got << e.value;
        QCOMPARE(got, (QStringList{"r0", "r1", "r2", "zero", "r3", "r4", "r5", "span", "r6", "r7", "r8", "r9"}));
        QVERIFY(store.lastCalibration(QStringLiteral("LV1")).isEmpty());
    }

    void location_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("options");

        QTest::newRow("file") << "/srv/journal/bgk.sqlite" << true << false << "/srv/journal/bgk.sqlite"
                              << "" << -1 << "" << "" << "" << "";
        QTest::newRow("relative path") << "journal.sqlite" << false << false << "" << "" << -1 << ""
                                       << "" << "" << "";
        QTest::newRow("url") << "postgresql://svc:s3cret@db.example:5433/service" << true << true << ""
                             << "db.example" << 5433 << "service" << "svc" << "s3cret" << "";
        QTest::newRow("url, socket and options")
            << "postgres:///service?host=/run/postgresql&sslmode=disable" << true << true << ""
            << "/run/postgresql" << -1 << "service" << "" << "" << "sslmode=disable";
        QTest::newRow("key=value") << "host=db port=5432 dbname=service user=svc password='a b\\'c'"
                                   << true << true << "" << "db" << 5432 << "service" << "svc" << "a b'c" << "";
        QTest::newRow("key=value, no database") << "host=db user=svc" << false << true << "" << "" << -1
                                                << "" << "" << "" << "";
        QTest::newRow("url, no database") << "postgresql://db/" << false << true << "" << "" << -1 << ""
                                          << "" << "" << "";
    }
    void location()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        Location loc;
        QString error;
        QCOMPARE(Location::parse(text, &loc, &error), ok);
        if (!ok) {
            QVERIFY(error.startsWith(QStringLiteral("BGK_JOURNAL")));
            return;
        }
        QFETCH(bool, postgres);
        QFETCH(QString, path);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, options);
        QCOMPARE(loc.postgres, postgres);
        QCOMPARE(loc.path, path);
        QCOMPARE(loc.host, host);
        QCOMPARE(loc.port, port);
        QCOMPARE(loc.database, database);
        QCOMPARE(loc.user, user);
        QCOMPARE(loc.password, password);
        QCOMPARE(loc.options, options);
        if (!password.isEmpty())
            QVERIFY(!loc.describe().contains(password));
    }

    // One journal for every program of the tool: the place does not follow
    // the program's name.
    void defaultLocationIsUserData()
    {
        Location loc;
        QString error;
        QVERIFY(Location::parse(QString(), &loc, &error));
        QVERIFY(!loc.postgres);
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("bgk"));
        const QString asBgk = Location::defaultLocation().path;
        QCoreApplication::setApplicationName(QStringLiteral("BGK740L"));
        const QString asWindow = Location::defaultLocation().path;
        QCoreApplication::setApplicationName(name);
        QCOMPARE(asBgk, loc.path);
        QCOMPARE(asWindow, loc.path);
        QVERIFY(loc.path.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/'));
        QVERIFY(loc.path.endsWith(QStringLiteral("/BGK740L/journal.sqlite")));
    }

    // Opening fails with a reason, never with a password in it.
    void unreachableServer()
    {
        Location loc;
        QString error;
        QVERIFY(Location::parse(QStringLiteral("host=%1 user=bgk password=hushhush dbname=absent")
                                    .arg(dir.filePath(QStringLiteral("nowhere"))),
                                &loc, &error));
        Store store(loc);
        QVERIFY(!store.open());
        QVERIFY(!store.error().isEmpty());
        QVERIFY(!store.error().contains(QStringLiteral("hushhush")));
    }
};

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
