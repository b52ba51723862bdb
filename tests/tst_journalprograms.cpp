// The journal as the programs keep it, run as a user runs them: bgk and
// BGK740L against the detector simulator, with the user's own home.
#include "journalfixture.h"
#include "simprocess.h"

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

struct Run
{
    int status = -1;
    QByteArray out;
    QString err;
};

Run run(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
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
        // In the user's data folder, nowhere else.
        QVERIFY(QFileInfo::exists(home + QStringLiteral("/.local/share/BGK740L/journal.sqlite")));
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local/share/bgk")));
    }
};

QTEST_GUILESS_MAIN(TestJournalPrograms)
#include "tst_journalprograms.moc"
