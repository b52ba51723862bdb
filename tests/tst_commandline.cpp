// The program's command line: help and version from the program itself, with
// no display; options it cannot follow; and the line trace of a connection to
// the detector simulator, frame by frame against what the simulator saw.
#include "commandline.h"
#include "connect.h"
#include "func.h"
#include "linetrace.h"
#include "mainmenu.h"
#include "panelfixture.h"
#include "programrun.h"
#include "simprocess.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The program itself; with `display` false, with no display and no platform
// chosen.
Run runProgram(const QStringList& args, bool display = false)
{
    static const QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    keepOutOfHome(env, home.path());
    if (!display) {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(BGK740L_PROGRAM), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// The frames of a simulator log in the order it saw them, as "<- ..." for a
// request and "-> ..." for a reply.
QStringList simFrames(const QString& log)
{
    static const QRegularExpression frame(QStringLiteral("(<-|->) ([0-9A-F ]+)$"));
    QStringList frames;
    for (const QString& line : log.split(u'\n')) {
        const QRegularExpressionMatch m = frame.match(line.trimmed());
        if (m.hasMatch())
            frames << m.captured(1) + u' ' + m.captured(2).trimmed();
    }
    return frames;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

    PanelFixture fixture;

private slots:
    void initTestCase() { fixture.setUp(); }
    void cleanupTestCase() { fixture.tearDown(); }
    void init() { fixture.reset(); }
    void cleanup() { linetrace::stop(); }

    void help()
    {
        for (const char* option : {"--help", "-h"}) {
            const Run run = runProgram({QString::fromLatin1(option)});
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.out.contains(QStringLiteral("Usage: ")), qPrintable(run.out));
            for (const char* listed : {"--help", "--version", "--trace <file>", "--journal", "--journal-csv"})
                QVERIFY2(run.out.contains(QString::fromLatin1(listed)), qPrintable(run.out));
        }
    }

    void version()
    {
        const Run run = runProgram({QStringLiteral("--version")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("BGK740L " BGK_VERSION "\n"));
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown option")
            << QStringList{"--colour"} << 2 << "Unknown option 'colour'";
        QTest::newRow("trace without file")
            << QStringList{"--trace"} << 2 << "Missing value after '--trace'";
        QTest::newRow("argument") << QStringList{"Com4"} << 2 << "unexpected argument: Com4";
        QTest::newRow("trace unwritable") << QStringList{"--trace", "/nonexistent/folder/trace.txt"}
                                          << 1 << "--trace /nonexistent/folder/trace.txt: ";
    }

    // Refused before any window is made.
    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        QVERIFY(!linetrace::active());
        const CommandLine line = applyCommandLine(QStringList{"BGK740L"} + args);
        QCOMPARE(line.exitCode, std::optional<int>(exitCode));
        QVERIFY(!linetrace::active());
        // The program itself, on the offscreen platform.
        const Run run = runProgram(args, true);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
    }

    // A connection and the panel's first reads, traced: every request the
    // simulator received and every reply it sent, in order, each reply
    // marked as fitting its request; then a detector whose replies carry a
    // broken checksum, marked as not fitting.
    void traceOfConnection_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<bool>("fits");
        QTest::newRow("740") << QStringList{"--model", "740"} << true;
        QTest::newRow("bad checksum") << QStringList{"--model", "740", "--bad-crc"} << false;
    }

    void traceOfConnection()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(bool, fits);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trace.txt"));
        const CommandLine line = applyCommandLine({"BGK740L", "--trace", path});
        QCOMPARE(line.exitCode, std::nullopt);
        QCOMPARE(line.traceFile, path);

        SimProcess sim;
        QVERIFY(fixture.connectTo(sim, simArgs));
        QCOMPARE(Form2->isVisible(), fits);
        if (fits)
            Form2->close();
        ClosePort();
        linetrace::stop();

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        static const QRegularExpression shape(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} (.*)$"));
        QStringList traced;
        QStringList marks;
        for (const QString& l : lines) {
            const QRegularExpressionMatch m = shape.match(l);
            QVERIFY2(m.hasMatch(), qPrintable(l));
            const QString entry = m.captured(1);
            if (entry.startsWith(QStringLiteral("TX ")))
                traced << QStringLiteral("<- ") + entry.mid(3);
            else if (entry.startsWith(QStringLiteral("RX "))) {
                const int at = entry.indexOf(QStringLiteral("  "));
                traced << QStringLiteral("-> ") + entry.mid(3, at - 3);
                marks << entry.mid(at + 2);
            }
        }
        QVERIFY2(lines.first().endsWith(QStringLiteral("-- Com4 %1 opened").arg(sim.linkPath())),
                 qPrintable(lines.first()));
        QVERIFY2(lines.last().endsWith(QStringLiteral("-- Com4 closed")), qPrintable(lines.last()));
        QCOMPARE(traced.value(0), QStringLiteral("<- 01 03 00 01 00 06 94 08"));
        QCOMPARE(traced, simFrames(sim.log()));
        QVERIFY(traced.size() >= (fits ? 8 : 2));
        QCOMPARE(marks, QStringList(marks.size(), fits ? "fits" : "does not fit"));
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
