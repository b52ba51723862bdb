// The journal as the programs keep it, run as a user runs them: bgk and
// BGK740L against the detector simulator, with the user's own home.
#include "journalfixture.h"
#include "programrun.h"
#include "simprocess.h"

#include "columns.h"

#include <csignal>

#include <QProcess>
#include <QtTest>

#ifndef BGK_PROGRAM
#error "BGK_PROGRAM must name the bgk program (see tests/CMakeLists.txt)"
#endif
#ifndef BGK740L_PROGRAM
#error "BGK740L_PROGRAM must name the BGK740L program (see tests/CMakeLists.txt)"
#endif

using namespace journal;

namespace {

using Run = ProgramRun;

Run run(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    return finishedRun(p);
}

// A user who has never run the tool: a home of its own, no journal named.
QProcessEnvironment freshUser(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("BGK_JOURNAL"));
    for (const char* xdg : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(xdg));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// A decimal number as the user types it in this locale.
QString typed(QString number)
{
    return number.replace(u'.', QString::fromLatin1(qgetenv("BGK_EXPECT_DECIMAL")));
}

} // namespace

class TestJournalPrograms : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // What bgk did is in the journal the window shows, whatever the
    // programs' file names.
    void bgkAndTheWindowShareOneJournal()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--device", "740:2"}));
        const QString home = dir.filePath(QStringLiteral("home-one"));
        QVERIFY(QDir().mkpath(home));
        const QProcessEnvironment env = freshUser(home);
        const Run scan = run(QStringLiteral(BGK_PROGRAM),
                             {"read", "-a", "2", "-p", sim.linkPath(), "--fast", "--timeout", "5000"}, env);
        QCOMPARE(scan.status, 0);
        const Run csv = run(QStringLiteral(BGK740L_PROGRAM), {"--journal-csv", "-"}, env);
        QVERIFY2(csv.status == 0, qPrintable(csv.err));
        const QString text = QString::fromUtf8(csv.out);
        QVERIFY2(text.contains(QStringLiteral("LV74060340")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Порог 1")));
        // In the user's data folder, nowhere else, the user's alone.
        const QFileInfo journal(home + QStringLiteral("/.local/share/BGK740L/journal.sqlite"));
        QVERIFY(journal.exists());
        QCOMPARE(journal.permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(QFileInfo(journal.path()).permissions() & 0x0077, QFile::Permissions());
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local/share/bgk")));

        // The export asked to land on the journal itself refuses, and the
        // journal is whole.
        const Run over = run(QStringLiteral(BGK740L_PROGRAM), {"--journal-csv", journal.filePath()}, env);
        QCOMPARE(over.status, 1);
        QVERIFY2(over.err.startsWith(QStringLiteral("BGK740L: --journal-csv")), qPrintable(over.err));
        const Run again = run(QStringLiteral(BGK740L_PROGRAM), {"--journal-csv", "-"}, env);
        QCOMPARE(again.status, 0);
        QCOMPARE(again.out, csv.out);
    }

    // The detector takes the write and echoes it, then falls silent, and bgk
    // ends before its read-back: the write is in the journal as sent, never
    // as confirmed; killed outright, its outcome is shown as unknown.
    void writeThenSilentThenEnded_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGKILL") << int(SIGKILL);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void writeThenSilentThenEnded()
    {
        QFETCH(int, signal);
        SimProcess sim;
        QVERIFY(sim.start({"--device", "740:1"}));
        Location location;
        location.path = dir.filePath(QStringLiteral("ended-%1/journal.sqlite").arg(signal));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        keepOutOfHome(env, dir.filePath(QStringLiteral("ended-%1").arg(signal)));
        env.insert(QStringLiteral("BGK_JOURNAL"), location.path);
        QProcess bgk;
        bgk.setProcessEnvironment(env);
        bgk.start(QStringLiteral(BGK_PROGRAM), {"write", "-a", "1", "--limit1", typed(QStringLiteral("0.7")), "-p", sim.linkPath(),
                                                "--fast", "--timeout", "3000"});
        QVERIFY(bgk.waitForStarted());
        const auto written = [&] {
            for (const QString& r : sim.requests())
                if (r.startsWith(QStringLiteral("01 06")))
                    return true;
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(written(), qPrintable(bgk.readAllStandardError() + sim.log()), 20000);
        QVERIFY(sim.control(QStringLiteral("silent on")));
        QCOMPARE(bgk.state(), QProcess::Running);
        ::kill(pid_t(bgk.processId()), signal);
        QVERIFY(bgk.waitForFinished(20000));

        Store store(location);
        QVERIFY2(store.open(), qPrintable(store.error()));
        QList<Event> writes;
        for (const Event& e : store.events(Filter()))
            if (e.kind == Kind::ConfigWrite)
                writes.prepend(e);
        QVERIFY(!writes.isEmpty());
        const Event& sent = writes.first();
        QVERIFY(sent.isSent());
        QCOMPARE(sent.field, QStringLiteral("Порог 1"));
        QCOMPARE(sent.word, 70);
        QCOMPARE(sent.context.serial, QStringLiteral("LV74060340"));
        for (const Event& e : writes)
            QVERIFY(e.outcome != QString::fromUtf8(confirmedText));
        if (signal == SIGKILL) {
            QCOMPARE(writes.size(), 1);
            QVERIFY(!sent.outcomeKnown);
            QCOMPARE(columnText(sent, OutcomeColumn), QString::fromUtf8(unknownOutcomeText));
        }
    }

    // The chain of the journal, checked by both programs: whole as written;
    // a row edited or deleted with the database's own tool (its trigger
    // dropped first, as someone with the database's rights can) is named.
    void verifyNamesTheFirstBrokenRow_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("remove");
        for (const QString& b : journaltest::backends()) {
            QTest::newRow(qPrintable(b + QStringLiteral(", a row edited"))) << b << false;
            QTest::newRow(qPrintable(b + QStringLiteral(", a row deleted"))) << b << true;
        }
    }
    void verifyNamesTheFirstBrokenRow()
    {
        QFETCH(QString, backend);
        QFETCH(bool, remove);
        const Location loc = journaltest::freshLocation(backend, dir);
        QList<Event> events;
        for (int i = 0; i < 5; ++i)
            events << journaltest::makeEvent(Kind::ConfigRead, QStringLiteral("LV74060340"), 2,
                                             QDateTime::currentDateTimeUtc().addSecs(i), QString::number(i));
        {
            Store store(loc);
            QVERIFY2(store.open(), qPrintable(store.error()));
            // Two writers' turns: the chain goes on from the last row.
            QVERIFY(store.append(events.mid(0, 2)));
            QVERIFY(store.append(events.mid(2)));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        keepOutOfHome(env, dir.path());
        pinMessages(env, QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("BGK_JOURNAL"),
                   loc.postgres ? QStringLiteral("host=%1 user=bgk dbname=%2").arg(loc.host, loc.database) : loc.path);
        for (const QString& program : {QStringLiteral(BGK740L_PROGRAM), QStringLiteral(BGK_PROGRAM)}) {
            const bool window = program == QLatin1String(BGK740L_PROGRAM);
            const Run r = run(program, {window ? "--journal-verify" : "verify-journal"}, env);
            QVERIFY2(r.status == 0, qPrintable(r.err));
            QVERIFY2(QString::fromUtf8(r.out).contains(QStringLiteral(": 5 events, chain intact, last event ")),
                     r.out.constData());
        }
        // The third row: edited, or gone, which breaks the fourth.
        QString tamper;
        if (remove)
            tamper = QStringLiteral("DELETE FROM events WHERE uid = '%1';").arg(events[2].uid);
        else
            tamper = QStringLiteral("UPDATE events SET value = '9' WHERE uid = '%1';").arg(events[2].uid);
        QProcess tool;
        if (loc.postgres) {
            tool.start(QStringLiteral("psql"), {"-q", "-v", "ON_ERROR_STOP=1", "-h", loc.host, "-U", "bgk", "-d", loc.database,
                                                "-c", "ALTER TABLE events DISABLE TRIGGER USER; " + tamper});
        } else {
            tool.start(QStringLiteral("sqlite3"), {loc.path, "DROP TRIGGER events_no_update; DROP TRIGGER events_no_delete; " + tamper});
        }
        QVERIFY(tool.waitForFinished(30000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
        qint64 named = 0;
        {
            Store store(loc, Store::Access::Read);
            QVERIFY(store.open());
            const QList<Event> kept = store.events(Filter());
            for (const Event& e : kept)
                if (e.uid == events[remove ? 3 : 2].uid)
                    named = e.id;
        }
        QVERIFY(named > 0);
        for (const QString& program : {QStringLiteral(BGK740L_PROGRAM), QStringLiteral(BGK_PROGRAM)}) {
            const bool window = program == QLatin1String(BGK740L_PROGRAM);
            const Run r = run(program, {window ? "--journal-verify" : "verify-journal"}, env);
            QCOMPARE(r.status, 1);
            QVERIFY(r.out.isEmpty());
            QVERIFY2(r.err.contains(QStringLiteral("the chain breaks at event %1 (%2)")
                                        .arg(named)
                                        .arg(events[remove ? 3 : 2].uid)),
                     qPrintable(r.err));
        }
    }
};

QTEST_GUILESS_MAIN(TestJournalPrograms)
#include "tst_journalprograms.moc"
