// The journal never stands in the way and never loses an event: a journal
// that cannot be written is reported in one box, the events wait in a spill
// file and arrive when it can be written again or at the next start; a
// program killed with SIGKILL has kept every event it had recorded. On
// SQLite and on a real PostgreSQL server.
#include "journalfixture.h"
#include "recorder.h"
#include "seams.h"

#include <csignal>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

using namespace journal;

namespace {

// The ways a journal cannot be written, and how it comes back.
enum class Away { FileInTheWay, ReadOnlyFolder, MissingDatabase };

struct Unwritable
{
    Location location;
    Away away;
    QString blocker;

    void back() const
    {
        switch (away) {
        case Away::FileInTheWay:
            QFile::remove(blocker);
            break;
        case Away::ReadOnlyFolder:
            QFile::setPermissions(blocker, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            break;
        case Away::MissingDatabase: {
            QString error;
            if (!journaltest::postgresExec(QStringLiteral("postgres"),
                                           {QStringLiteral("CREATE DATABASE ") + location.database}, &error))
                qWarning("%s", qPrintable(error));
            break;
        }
        }
    }
};

int countLines(const QStringList& files)
{
    int n = 0;
    for (const QString& f : files) {
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            n += file.readAll().count('\n');
    }
    return n;
}

QStringList uidsIn(const Location& location)
{
    Store store(location);
    QStringList uids;
    if (!store.open()) {
        qWarning("%s", qPrintable(store.error()));
        return uids;
    }
    for (const Event& e : store.events(Filter()))
        uids.prepend(e.uid);
    return uids;
}

// One line of a spill file, as a run leaves it.
QByteArray spillLine(const QString& uid, const QString& value)
{
    return QStringLiteral("{\"uid\":\"%1\",\"time\":\"2026-03-02T10:00:00.000Z\",\"offset\":10800,"
                          "\"kind\":\"config-write\",\"login\":\"chief\",\"host\":\"bench\","
                          "\"serial\":\"LV74060340\",\"field\":\"Порог 1\",\"value\":\"%2\","
                          "\"word\":70,\"outcome\":\"подтверждено\"}\n")
        .arg(uid, value)
        .toUtf8();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A pid no process has: a run that ended.
const char* const endedPid = "2147483646";

} // namespace

class TestRecorder : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QStringList boxes;
    int serial = 0;

    Unwritable unwritable(const QString& way)
    {
        const QString base = dir.filePath(QStringLiteral("u%1").arg(serial++));
        QDir().mkpath(base);
        Unwritable u;
        if (way == QLatin1String("postgresql")) {
            u.away = Away::MissingDatabase;
            u.location = journaltest::postgresLocation(QStringLiteral("bgk_later_%1_%2")
                                                           .arg(QCoreApplication::applicationPid())
                                                           .arg(serial));
        } else if (way == QLatin1String("read-only folder")) {
            u.away = Away::ReadOnlyFolder;
            u.blocker = base + QStringLiteral("/journal");
            QDir().mkpath(u.blocker);
            QFile::setPermissions(u.blocker, QFile::ReadOwner | QFile::ExeOwner);
            u.location.path = u.blocker + QStringLiteral("/journal.sqlite");
        } else {
            // Also for the superuser, whom no permission stops: a file where
            // the journal's folder should be.
            u.away = Away::FileInTheWay;
            u.blocker = base + QStringLiteral("/journal");
            QFile f(u.blocker);
            f.open(QIODevice::WriteOnly);
            u.location.path = u.blocker + QStringLiteral("/journal.sqlite");
        }
        return u;
    }

    QStringList spillBases(const Unwritable& u)
    {
        // Beside the journal first, which is the place that cannot be written.
        const QString other = dir.filePath(QStringLiteral("spill%1/journal").arg(serial));
        if (u.location.postgres)
            return {other};
        return {u.location.path, other};
    }

    void ways()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("backInRun");
        for (const char* way : {"file in the way", "read-only folder", "postgresql"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, back while running").arg(way))) << way << true;
            QTest::newRow(qPrintable(QStringLiteral("%1, back at the next start").arg(way))) << way << false;
        }
    }

private slots:
    void initTestCase()
    {
        // Spill files the program would keep in the user's cache go to the
        // test's own place.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir.isValid());
        QVERIFY2(!qEnvironmentVariableIsEmpty("BGK_TEST_PGHOST"),
                 "BGK_TEST_PGHOST: run through ctest, which starts the PostgreSQL server");
    }
    void init()
    {
        boxes.clear();
        seams::hooks().infoBox = [this](const QString& text) { boxes << text; };
        seams::hooks().errorBox = [this](const QString& text) { boxes << text; };
    }
    void cleanup()
    {
        installSink(nullptr);
        seams::resetHooks();
    }

    void unwritableJournal_data() { ways(); }
    void unwritableJournal()
    {
        QFETCH(QString, way);
        QFETCH(bool, backInRun);
        if (way == QLatin1String("read-only folder") && geteuid() == 0)
            QSKIP("the superuser writes into a read-only folder; the row \"file in the way\" covers it");
        const Unwritable u = unwritable(way);
        const QStringList bases = spillBases(u);
        QStringList recorded;
        {
            Recorder recorder(u.location, bases, 0);
            installSink(&recorder);
            recorder.start();
            for (int i = 0; i < 3; ++i) {
                configRead(QStringLiteral("Порог %1").arg(i), QStringLiteral("1,%1").arg(i), true);
                // The service goes on: every call returns.
            }
            // A server is reached from a thread of its own: its verdict
            // comes a moment later.
            QTRY_COMPARE(boxes.size(), 1);
            QVERIFY2(boxes[0].contains(QStringLiteral("Журнал обслуживания недоступен")), qPrintable(boxes[0]));
            QVERIFY(!recorder.available());
            QCOMPARE(recorder.waiting(), 3);
            // Already safe from the end of the run: in the spill file, not beside
            // the journal where nothing can be written.
            QCOMPARE(countLines(recorder.spillFiles()), 3);
            for (const QString& f : recorder.spillFiles())
                QVERIFY(!u.location.postgres ? !f.startsWith(u.blocker) : true);

            if (backInRun) {
                u.back();
                configRead(QStringLiteral("Порог 3"), QStringLiteral("1,3"), true);
                QTRY_VERIFY2(recorder.available(), qPrintable(recorder.lastError()));
                QCOMPARE(recorder.waiting(), 0);
                QVERIFY(recorder.spillFiles().isEmpty());
            }
            installSink(nullptr);
        }
        if (!backInRun) {
            u.back();
            Recorder next(u.location, bases, 0);
            next.start();
            QTRY_VERIFY(next.available());
            QVERIFY(next.spillFiles().isEmpty());
        }
        QCOMPARE(boxes.size(), 1);
        Store store(u.location);
        QVERIFY2(store.open(), qPrintable(store.error()));
        QStringList fields;
        for (const Event& e : store.events(Filter()))
            fields.prepend(e.field + QLatin1Char('=') + e.value);
        QStringList expected{"Порог 0=1,0", "Порог 1=1,1", "Порог 2=1,2"};
        if (backInRun)
            expected << "Порог 3=1,3";
        QCOMPARE(fields, expected);
    }

    // A journal that is there writes at once, nothing waits.
    void writesAtOnce_data()
    {
        QTest::addColumn<QString>("backend");
        for (const QString& b : journaltest::backends())
            QTest::newRow(qPrintable(b)) << b;
    }
    void writesAtOnce()
    {
        QFETCH(QString, backend);
        const Location loc = journaltest::freshLocation(backend, dir);
        Recorder recorder(loc, {dir.filePath(QStringLiteral("spill-once"))}, 0);
        installSink(&recorder);
        recorder.start();
        // A server is reached first from a thread of its own.
        QTRY_VERIFY2(recorder.available(), qPrintable(recorder.lastError()));
        connectionAttempt(QStringLiteral("740"));
        QCOMPARE(recorder.waiting(), 0);
        QCOMPARE(uidsIn(loc).size(), 1);
        // From another thread: handed to the recorder's thread.
        QThread* t = QThread::create([] { addressSearch(1, 5, {3}, Context()); });
        t->start();
        QVERIFY(t->wait(10000));
        delete t;
        QTRY_COMPARE(uidsIn(loc).size(), 2);
        QVERIFY(boxes.isEmpty());
    }

    // The program's journal costs nothing at the start: its store is opened
    // by the first event, which it then holds, with the events an earlier
    // run left in its spill file.
    void programJournalOpensWithTheFirstEvent()
    {
        const QString path = dir.filePath(QStringLiteral("program/journal.sqlite"));
        Location loc;
        loc.path = path;
        // An earlier run, ended while its journal was away.
        const QString blocker = dir.filePath(QStringLiteral("program"));
        QFile(blocker).open(QIODevice::WriteOnly);
        {
            Recorder earlier(loc, {}, 0);
            installSink(&earlier);
            configRead(QStringLiteral("Адрес"), QStringLiteral("1"), true);
            installSink(nullptr);
        }
        QCOMPARE(boxes.size(), 1);
        QFile::remove(blocker);

        qputenv("BGK_JOURNAL", path.toUtf8());
        journal::open();
        QVERIFY(journal::recorder());
        QVERIFY(!QFile::exists(path));
        QVERIFY(!journal::recorder()->spillFiles().isEmpty());
        connectionAttempt(QStringLiteral("740"));
        QVERIFY2(journal::recorder()->available(), qPrintable(journal::recorder()->lastError()));
        QVERIFY(journal::recorder()->spillFiles().isEmpty());
        journal::close();
        qunsetenv("BGK_JOURNAL");

        QStringList kinds;
        Store store(loc);
        QVERIFY2(store.open(), qPrintable(store.error()));
        for (const Event& e : store.events(Filter()))
            kinds.prepend(kindName(e.kind) + QLatin1Char(':') + e.value + e.outcome);
        QCOMPARE(kinds, (QStringList{"config-read:1", "connect:740"}));
    }

    // A user whose bgk kept a journal of its own, at the place named after
    // the program, finds its events in the one journal of every program,
    // taken in once.
    void earlierJournalOfBgkIsTakenIn()
    {
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", dir.filePath(QStringLiteral("home-earlier")).toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("HOME", home); });
        const QStringList earlier = Location::earlierDefaultPaths();
        QVERIFY(!earlier.isEmpty());
        QVERIFY(!earlier.contains(Location::defaultLocation().path));
        Location old;
        old.path = earlier.first();
        const Event kept = journaltest::makeEvent(Kind::ConfigWrite, QStringLiteral("LV74060340"), 2,
                                                  QDateTime::currentDateTimeUtc().addDays(-3),
                                                  QStringLiteral("0,7"));
        {
            Store store(old);
            QVERIFY2(store.open(), qPrintable(store.error()));
            QVERIFY(store.append({kept}));
        }
        for (int run = 0; run < 2; ++run) {
            Recorder recorder(Location::defaultLocation(), {dir.filePath(QStringLiteral("spill-earlier"))}, 0);
            installSink(&recorder);
            recorder.start();
            connectionAttempt(QStringLiteral("740"));
            QVERIFY2(recorder.available(), qPrintable(recorder.lastError()));
            installSink(nullptr);
        }
        QVERIFY(!QFileInfo::exists(old.path));
        const QStringList uids = uidsIn(Location::defaultLocation());
        QCOMPARE(uids.size(), 3);
        QCOMPARE(uids.count(kept.uid), 1);
        QCOMPARE(uids.first(), kept.uid);
        QVERIFY(boxes.isEmpty());
    }

    // Spill files are found by the journal they wait for, however its
    // location is written; another journal has others.
    void spillFilesFollowTheJournalNotItsSpelling_data()
    {
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("same");
        QTest::addColumn<QString>("other");
        const QString folder = dir.filePath(QStringLiteral("spelled"));
        QDir().mkpath(folder);
        QTest::newRow("file") << folder + "/journal.sqlite" << folder + "/../spelled/./journal.sqlite"
                              << folder + "/other.sqlite";
        QTest::newRow("server") << "postgresql://svc@db.example/service" << "host=DB.example port=5432 user=svc dbname=service"
                                << "host=db.example user=svc dbname=archive";
    }
    void spillFilesFollowTheJournalNotItsSpelling()
    {
        QFETCH(QString, one);
        QFETCH(QString, same);
        QFETCH(QString, other);
        Location a, b, c;
        QString error;
        QVERIFY(Location::parse(one, &a, &error));
        QVERIFY(Location::parse(same, &b, &error));
        QVERIFY(Location::parse(other, &c, &error));
        QCOMPARE(Recorder::defaultSpillBases(b), Recorder::defaultSpillBases(a));
        for (const QString& base : Recorder::defaultSpillBases(c))
            QVERIFY(!Recorder::defaultSpillBases(a).contains(base));
    }

    // A spill file an earlier version left under its own name, in the
    // user's cache, is taken in by a recorder of the default places.
    void earlierVersionsSpillFileIsTakenIn()
    {
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", dir.filePath(QStringLiteral("home-spilled")).toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("HOME", home); });
        const Location loc = journaltest::freshLocation(QStringLiteral("sqlite"), dir);
        const QString file = Recorder::earlierSpillBases(loc).value(1) + QStringLiteral(".spill.") + QLatin1String(endedPid);
        QVERIFY(file.contains(QStringLiteral("/bgk/")));
        QVERIFY(writeFile(file, spillLine(QStringLiteral("earlier"), QStringLiteral("1"))));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        {
            Recorder recorder(loc);
            installSink(&recorder);
            recorder.start();
            connectionAttempt(QStringLiteral("740"));
            QTRY_VERIFY2(recorder.available(), qPrintable(recorder.lastError()));
            installSink(nullptr);
        }
        QVERIFY(uidsIn(loc).contains(QStringLiteral("earlier")));
        QVERIFY(!QFileInfo::exists(file));
    }

    // A program older than the journal's oldest writer says so and keeps
    // its events in its spill file; a program that may write takes them in.
    void olderWriterKeepsItsEvents()
    {
        const Location loc = journaltest::freshLocation(QStringLiteral("sqlite"), dir);
        {
            Store store(loc);
            QVERIFY(store.open());
        }
        const auto setOldest = [&](const QString& version) {
            bool ok = false;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
                db.setDatabaseName(loc.path);
                ok = db.open() && QSqlQuery(db).exec(
                    QStringLiteral("UPDATE schema_version SET version = 99, oldest_writer = '%1'").arg(version));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("newer"));
            return ok;
        };
        QVERIFY(setOldest(QStringLiteral("99.0")));
        const QString spill = dir.filePath(QStringLiteral("older%1/journal").arg(serial++));
        {
            Recorder recorder(loc, {spill}, 0);
            installSink(&recorder);
            recorder.start();
            configRead(QStringLiteral("Порог 1"), QStringLiteral("1"), true);
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes[0].contains(QStringLiteral("более новая версия программы")), qPrintable(boxes[0]));
            QVERIFY(boxes[0].contains(QStringLiteral("99.0")));
            QCOMPARE(countLines(recorder.spillFiles()), 1);
            installSink(nullptr);
        }
        {
            Store viewer(loc, Store::Access::Read);
            QVERIFY(viewer.open());
            QVERIFY(viewer.events(Filter()).isEmpty());
        }
        QVERIFY(setOldest(Store::programVersion()));
        {
            Recorder newer(loc, {spill}, 0);
            newer.start();
            QTRY_VERIFY2(newer.available(), qPrintable(newer.lastError()));
            QVERIFY(newer.spillFiles().isEmpty());
        }
        QCOMPARE(uidsIn(loc).size(), 1);
    }

    // Spill files are taken in only when they are the user's own: a file of
    // another local user, one that others may write, or a link in place of
    // one would plant rows in this user's journal. Such a file is neither
    // read nor removed.
    void onlyOwnSpillFilesAreTakenIn_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("takenIn");
        QTest::newRow("the user's own") << "own" << true;
        QTest::newRow("another user's") << "other user" << false;
        QTest::newRow("writable by the group") << "group writable" << false;
        QTest::newRow("writable by anyone") << "other writable" << false;
        QTest::newRow("a link to the user's own") << "link" << false;
    }
    void onlyOwnSpillFilesAreTakenIn()
    {
        QFETCH(QString, planted);
        QFETCH(bool, takenIn);
        if (planted == QLatin1String("other user") && geteuid() != 0)
            QSKIP("giving a file to another user takes the superuser");
        const Location loc = journaltest::freshLocation(QStringLiteral("sqlite"), dir);
        const QString base = dir.filePath(QStringLiteral("planted%1/journal").arg(serial++));
        const QString file = base + QStringLiteral(".spill.") + QLatin1String(endedPid);
        const QString uid = QStringLiteral("planted-") + QString::number(serial);
        if (planted == QLatin1String("link")) {
            const QString target = dir.filePath(QStringLiteral("target%1").arg(serial));
            QVERIFY(writeFile(target, spillLine(uid, QStringLiteral("9,9"))));
            QDir().mkpath(QFileInfo(base).path());
            QVERIFY(QFile::link(target, file));
        } else {
            QVERIFY(writeFile(file, spillLine(uid, QStringLiteral("9,9"))));
            QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
            if (planted == QLatin1String("group writable"))
                p |= QFile::ReadGroup | QFile::WriteGroup;
            if (planted == QLatin1String("other writable"))
                p |= QFile::ReadOther | QFile::WriteOther;
            QVERIFY(QFile::setPermissions(file, p));
            if (planted == QLatin1String("other user"))
                QVERIFY(::chown(QFile::encodeName(file).constData(), 65534, 65534) == 0);
        }
        {
            Recorder recorder(loc, {base}, 0);
            installSink(&recorder);
            recorder.start();
            connectionAttempt(QStringLiteral("740"));
            QVERIFY2(recorder.available(), qPrintable(recorder.lastError()));
            installSink(nullptr);
        }
        const QStringList uids = uidsIn(loc);
        QCOMPARE(uids.contains(uid), takenIn);
        QCOMPARE(uids.size(), takenIn ? 2 : 1);
        QCOMPARE(QFileInfo(file).isSymLink() || QFileInfo::exists(file), !takenIn);
        QVERIFY(boxes.isEmpty());
    }

    // A link planted where this run's spill file will be is not written
    // through; the run's file is a new one, the user's alone, and so is the
    // journal made for it.
    void spillFileIsCreatedPrivateNotThroughALink()
    {
        const Unwritable u = unwritable(QStringLiteral("file in the way"));
        const QString base = dir.filePath(QStringLiteral("linked%1/journal").arg(serial++));
        const QString victim = dir.filePath(QStringLiteral("victim%1").arg(serial));
        QVERIFY(writeFile(victim, "untouched\n"));
        const QString name = base + QStringLiteral(".spill.%1").arg(QCoreApplication::applicationPid());
        QVERIFY(QDir().mkpath(QFileInfo(base).path()));
        QVERIFY(QFile::link(victim, name));
        {
            Recorder recorder(u.location, {base}, 0);
            installSink(&recorder);
            recorder.start();
            configRead(QStringLiteral("Порог 1"), QStringLiteral("1,5"), true);
            QCOMPARE(boxes.size(), 1);
            const QStringList files = recorder.spillFiles();
            QCOMPARE(files.size(), 2);
            QString spill;
            for (const QString& f : files)
                if (!QFileInfo(f).isSymLink())
                    spill = f;
            QVERIFY2(boxes[0].contains(spill), qPrintable(boxes[0]));
            QCOMPARE(QFileInfo(spill).permissions() & 0x0077, QFile::Permissions());
            QCOMPARE(QFileInfo(QFileInfo(base).path()).permissions() & 0x0077, QFile::Permissions());
            installSink(nullptr);
        }
        QFile v(victim);
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("untouched\n"));
        QFile::remove(name);

        u.back();
        Recorder next(u.location, {base}, 0);
        next.start();
        QTRY_VERIFY(next.available());
        QCOMPARE(uidsIn(u.location).size(), 1);
        const QFileInfo journal(u.location.path);
        QCOMPARE(journal.permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(QFileInfo(journal.path()).permissions() & 0x0077, QFile::Permissions());
    }

    // A line the journal refuses, or one that is not an event, is set aside
    // in a file of its own and said once; the lines around it are taken in.
    void refusedLineIsSetAside()
    {
        const Location loc = journaltest::freshLocation(QStringLiteral("sqlite"), dir);
        {
            Store store(loc);
            QVERIFY2(store.open(), qPrintable(store.error()));
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refuse"));
            db.setDatabaseName(loc.path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON events WHEN NEW.value = 'refused'"
                                          " BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("refuse"));
        const QString base = dir.filePath(QStringLiteral("refused%1/journal").arg(serial++));
        const QString file = base + QStringLiteral(".spill.") + QLatin1String(endedPid);
        QVERIFY(writeFile(file, spillLine(QStringLiteral("before"), QStringLiteral("1"))
                                    + spillLine(QStringLiteral("refused"), QStringLiteral("refused"))
                                    + "{not an event\n"
                                    + spillLine(QStringLiteral("after"), QStringLiteral("2"))));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        {
            Recorder recorder(loc, {base}, 0);
            installSink(&recorder);
            recorder.start();
            QTRY_VERIFY2(recorder.available(), qPrintable(recorder.lastError()));
            connectionAttempt(QStringLiteral("740"));
            connectionAttempt(QStringLiteral("760"));
            installSink(nullptr);
        }
        const QStringList uids = uidsIn(loc);
        QVERIFY(uids.contains(QStringLiteral("before")));
        QVERIFY(uids.contains(QStringLiteral("after")));
        QCOMPARE(uids.size(), 4);
        QVERIFY(!QFileInfo::exists(file));
        const QString aside = base + QStringLiteral(".rejected.") + QLatin1String(endedPid);
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = kept.readAll().split('\n');
        std::sort(lines.begin(), lines.end());
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QByteArray());
        QCOMPARE(lines[1], spillLine(QStringLiteral("refused"), QStringLiteral("refused")).trimmed());
        QCOMPARE(lines[2], QByteArray("{not an event"));
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains(aside), qPrintable(boxes[0]));
    }

    // With the journal away and no folder to keep a spill file in, the box
    // says that the events are kept nowhere but in memory.
    void nothingCanBeKept()
    {
        const Unwritable u = unwritable(QStringLiteral("file in the way"));
        const QString blocked = dir.filePath(QStringLiteral("blocked%1").arg(serial++));
        QVERIFY(writeFile(blocked, "a file, not a folder\n"));
        {
            Recorder recorder(u.location, {u.location.path, blocked + QStringLiteral("/journal")}, 0);
            installSink(&recorder);
            recorder.start();
            configRead(QStringLiteral("Порог 1"), QStringLiteral("1,5"), true);
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes[0].contains(QStringLiteral("Сохранить события негде")), qPrintable(boxes[0]));
            QVERIFY(!boxes[0].contains(QStringLiteral("сохраняются")));
            QVERIFY(recorder.spillFiles().isEmpty());
            installSink(nullptr);
        }
    }

    // A server whose host takes the connection and never answers (a machine
    // gone from the network behind a router that still accepts) holds each
    // attempt for the connect timeout. Recording returns while the attempt
    // is still waiting there, the event is safe in the spill file, and the
    // one box comes when the attempt has given up.
    void serverThatNeverAnswers()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        QVERIFY(listener >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0);
        QVERIFY(::listen(listener, 4) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        Location loc;
        QString error;
        QVERIFY2(Location::parse(QStringLiteral("host=127.0.0.1 port=%1 dbname=bgk user=bgk")
                                    .arg(ntohs(address.sin_port)),
                                &loc, &error), qPrintable(error));
        int accepted = -1;
        {
            Recorder recorder(loc, {dir.filePath(QStringLiteral("spill-silent/journal"))}, 60000);
            installSink(&recorder);
            recorder.start();
            configRead(QStringLiteral("Порог 1"), QStringLiteral("1,5"), true);
            QCOMPARE(recorder.waiting(), 1);
            QCOMPARE(countLines(recorder.spillFiles()), 1);

            // The attempt reaches the host, sends what a client sends first
            // and is still waiting for the server's answer.
            // (QTRY evaluates its condition once more after the wait.)
            QTRY_VERIFY(accepted >= 0 ||
                        (accepted = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0);
            char buffer[256];
            ssize_t first = -1;
            QTRY_VERIFY(first > 0 || (first = ::recv(accepted, buffer, sizeof buffer, 0)) > 0);
            ssize_t n;
            while ((n = ::recv(accepted, buffer, sizeof buffer, 0)) > 0) {
            }
            // Nothing more, and not closed.
            QCOMPARE(n, ssize_t(-1));
            QCOMPARE(errno, EAGAIN);
            QVERIFY(boxes.isEmpty());

            // Given up at the connect timeout: one box, the event still waits.
            QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 15000);
            QVERIFY2(boxes[0].contains(QStringLiteral("Журнал обслуживания недоступен")), qPrintable(boxes[0]));
            QVERIFY(!recorder.available());
            QCOMPARE(recorder.waiting(), 1);
            installSink(nullptr);
        }
        ::close(accepted);
        ::close(listener);
    }

    // A server that stops answering in the middle of a statement holds the
    // journal's thread, not the one recording: the call returns within its
    // bounded wait, the event waits in the spill file, and the next ones do
    // not wait at all. When the server answers again, all of it arrives,
    // each event once.
    void serverStallsMidStatement()
    {
        const Location direct = journaltest::freshLocation(QStringLiteral("postgresql"), dir);
        journaltest::StallingProxy proxy;
        const Location loc = proxy.start(direct);
        QVERIFY(loc.port > 0);
        Recorder recorder(loc, {dir.filePath(QStringLiteral("spill-stall/journal"))}, 60000);
        installSink(&recorder);
        recorder.start();
        QTRY_VERIFY2(recorder.available(), qPrintable(recorder.lastError()));
        configRead(QStringLiteral("Порог 1"), QStringLiteral("1"), true);
        QCOMPARE(recorder.waiting(), 0);

        proxy.stall(true);
        QElapsedTimer held;
        held.start();
        configRead(QStringLiteral("Порог 1"), QStringLiteral("2"), true);
        QVERIFY2(held.elapsed() < Recorder::commitWaitMs + 1000, qPrintable(QString::number(held.elapsed())));
        QVERIFY(held.elapsed() >= Recorder::commitWaitMs - 50);
        QCOMPARE(countLines(recorder.spillFiles()), 1);
        held.restart();
        configRead(QStringLiteral("Порог 1"), QStringLiteral("3"), true);
        QVERIFY2(held.elapsed() < 500, qPrintable(QString::number(held.elapsed())));
        QCOMPARE(countLines(recorder.spillFiles()), 2);
        QCOMPARE(recorder.waiting(), 2);
        QVERIFY(boxes.isEmpty());

        proxy.stall(false);
        recorder.flush();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.available(), 15000);
        installSink(nullptr);
        QVERIFY(recorder.spillFiles().isEmpty());
        const QStringList uids = uidsIn(direct);
        QCOMPARE(uids.size(), 3);
        QCOMPARE(QSet<QString>(uids.begin(), uids.end()).size(), 3);
    }

    // Eight programs writing one PostgreSQL journal at once: every event
    // whose recording returned is there once, and the chain is one line.
    void eightWritersAtOnce()
    {
        const Location loc = journaltest::freshLocation(QStringLiteral("postgresql"), dir);
        {
            Store store(loc);
            QVERIFY2(store.open(), qPrintable(store.error()));
        }
        const int writers = 8, each = 250;
        const QString spill = dir.filePath(QStringLiteral("eight/journal"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BGK_JOURNAL"), QStringLiteral("host=%1 user=bgk dbname=%2").arg(loc.host, loc.database));
        std::vector<std::unique_ptr<QProcess>> running;
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < writers; ++i) {
            running.push_back(std::make_unique<QProcess>());
            running.back()->setProcessEnvironment(env);
            running.back()->start(QStringLiteral(JOURNALWRITER), {QString::number(each), spill, QStringLiteral("0")});
        }
        QStringList shown;
        for (auto& p : running) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitCode(), 0);
            shown << QString::fromLatin1(p->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        const double seconds = elapsed.elapsed() / 1000.0;
        QCOMPARE(shown.size(), writers * each);
        // What waited in a spill file arrives with the next start.
        QStringList spillFiles;
        for (const QString& name : QDir(QFileInfo(spill).path()).entryList({QStringLiteral("journal.spill.*")}))
            spillFiles << QFileInfo(spill).dir().filePath(name);
        const int spilled = countLines(spillFiles);
        {
            Recorder next(loc, {spill}, 0);
            next.start();
            QTRY_VERIFY2(next.available(), qPrintable(next.lastError()));
        }
        const QStringList kept = uidsIn(loc);
        QCOMPARE(kept.size(), writers * each);
        QCOMPARE(QSet<QString>(kept.begin(), kept.end()), QSet<QString>(shown.begin(), shown.end()));
        Store store(loc, Store::Access::Read);
        QVERIFY(store.open());
        Store::Verdict verdict;
        QVERIFY(store.verify(&verdict));
        QVERIFY(verdict.intact);
        QCOMPARE(verdict.rows, qint64(writers * each));
        qInfo("%d writers: %d events in %.2f s, %.0f events/s (%d waited in a spill file)", writers,
              writers * each, seconds, writers * each / seconds, spilled);
    }

    // Every event whose recording call had returned when the program was
    // killed is in the journal, or arrives from the spill file at the next
    // start.
    void killNine_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "postgresql";
        QTest::newRow("journal away") << "file in the way";
    }
    void killNine()
    {
        QFETCH(QString, way);
        Unwritable u;
        Location loc;
        const bool away = way == QLatin1String("file in the way");
        if (away) {
            u = unwritable(way);
            loc = u.location;
        } else {
            loc = journaltest::freshLocation(way, dir);
        }
        const QString spill = dir.filePath(QStringLiteral("kill-spill%1/journal").arg(serial++));
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BGK_JOURNAL"),
                   loc.postgres ? QStringLiteral("host=%1 user=bgk dbname=%2").arg(loc.host, loc.database)
                                : loc.path);
        writer.setProcessEnvironment(env);
        writer.start(QStringLiteral(JOURNALWRITER), {QStringLiteral("100000"), spill});
        QVERIFY(writer.waitForStarted());
        QStringList shown;
        while (shown.size() < 40) {
            QVERIFY(writer.waitForReadyRead(30000));
            while (writer.canReadLine())
                shown << QString::fromLatin1(writer.readLine().trimmed());
        }
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished());
        shown << QString::fromLatin1(writer.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

        // A server is reached from a thread of its own; events recorded
        // before it answered wait in the spill file, like those of a journal
        // that was away, and the next start takes them in.
        if (away)
            u.back();
        {
            Recorder next(loc, {spill}, 0);
            next.start();
            QTRY_VERIFY2(next.available(), qPrintable(next.lastError()));
            QVERIFY(next.spillFiles().isEmpty());
        }
        const QStringList kept = uidsIn(loc);
        QVERIFY(kept.size() >= shown.size());
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(kept[i], shown[i]);
    }
};

QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
