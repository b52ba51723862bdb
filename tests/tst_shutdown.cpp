// The end of the program while a model 740 is in current-output calibration.
// Each case runs the windows in a child process of this test, set up as
// BGK740L sets itself up (the same message boxes, windows, termination
// handlers and end), connected to the detector simulator and driven to the
// chooser; the signal goes to that process. The simulator's log then shows
// what reached the detector before the process ended.
#include "calcurr.h"
#include "calcurredit.h"
#include "connect.h"
#include "endrequest.h"
#include "exchange.h"
#include "func.h"
#include "mainmenu.h"
#include "messageboxes.h"
#include "seams.h"
#include "shutdown.h"
#include "simprocess.h"
#include "startup.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace {

const char* const kChildVariable = "BGK_TEST_END_CASE";
const QString kEnterCalibration = QStringLiteral("01 06 00 01 04 00 DA CA");
const QString kLeaveCalibration = QStringLiteral("01 06 00 01 00 00 D8 0A");
const QString kPointOff = QStringLiteral("01 06 00 02 00 00 28 0A");
const QString kTwentyMilliamps = QStringLiteral("01 06 00 02 01 B8 29 E8"); // range 4.4

void say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// The child: the program's own start-up, then the windows driven as the
// case says, then the program's own loop and end.
int runChild(int argc, char** argv, const QByteArray& which)
{
    QApplication app(argc, argv);
    installMessageBoxes();
    createWindows();
    installTerminationHandlers();
    Form1->show();
    Form1->Button1Click();
    if (!Form2->isVisible()) {
        say("no model 740 panel");
        return 2;
    }
    Form2->ButtonCalCurClick();
    if (!Form3->isVisible()) {
        say("no chooser");
        return 2;
    }

    if (which == "value" || which == "box")
        Form3->Button1Click();
    if (which == "box") {
        // "Сохранить" with nothing typed: the refusal box stays open.
        Form4->findChild<QLineEdit*>(QStringLiteral("EditCurr"))->clear();
        QTimer::singleShot(0, [] { Form4->Button1Click(); });
        auto* watch = new QTimer(&app);
        QObject::connect(watch, &QTimer::timeout, [watch] {
            if (QApplication::activeModalWidget() != nullptr) {
                watch->stop();
                say("ready");
            }
        });
        watch->start(20);
    } else if (which == "during") {
        // The process is asked to end while the 20 mA point's write waits
        // for the detector's echo.
        seams::hooks().processMessages = [] {
            static bool raised = false;
            if (!raised && bufT[1] == 6 && bufT[3] == 2 && (bufT[4] | bufT[5]) != 0) {
                raised = true;
                sendOwnEndRequest();
            }
            seams::defaultProcessMessages();
        };
        QTimer::singleShot(0, [] { Form3->Button2Click(); });
        say("ready");
    } else if (which == "session") {
        // What the session manager does when the session ends.
        QTimer::singleShot(0, [] { QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit)); });
        say("ready");
    } else {
        say("ready");
    }

    const int result = runUntilEnd();
    say(answered() ? "last exchange answered" : "last exchange not answered");
    say(portIsOpen() ? "port open" : "port closed");
    return result;
}

} // namespace

class TestShutdown : public QObject
{
    Q_OBJECT

private slots:
    void endsInOrder_data()
    {
        QTest::addColumn<QByteArray>("which");
        QTest::addColumn<int>("request"); // sent by the test; 0: the child ends itself
        QTest::addColumn<QStringList>("sent"); // after entering calibration

        const QStringList leave{kLeaveCalibration};
        const QStringList pointThenLeave{kPointOff, kLeaveCalibration};
        const QList<EndRequest> requests = systemEndRequests();
        for (const EndRequest& r : requests)
            QTest::addRow("%s, chooser shown", qPrintable(r.name))
                << QByteArray("chooser") << r.id << leave;
        const EndRequest usual = requests.first();
        QTest::addRow("%s, value window shown", qPrintable(usual.name))
            << QByteArray("value") << usual.id << pointThenLeave;
        QTest::addRow("%s, the value window's refusal box open", qPrintable(usual.name))
            << QByteArray("box") << usual.id << pointThenLeave;
        QTest::addRow("%s while the 20 mA point is written", qPrintable(usual.name))
            << QByteArray("during") << 0 << (QStringList{kTwentyMilliamps} + pointThenLeave);
        QTest::newRow("the platform's quit request, chooser shown")
            << QByteArray("session") << 0 << leave;
    }

    void endsInOrder()
    {
        QFETCH(QByteArray, which);
        QFETCH(int, request);
        QFETCH(QStringList, sent);

        SimProcess sim;
        QVERIFY(sim.start({"--model", "740"}));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QString::fromLatin1(which));
        env.insert(QStringLiteral("BGK_COM4"), sim.linkPath());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForStarted());

        // The child's lines, whatever the system ends them with (CR LF on
        // Windows).
        QByteArray out;
        QDeadlineTimer deadline(30000);
        while (!out.contains("ready\n") && child.state() == QProcess::Running &&
               !deadline.hasExpired()) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput().replace("\r\n", "\n");
        }
        QVERIFY2(out.contains("ready\n"), out.constData());
        if (request != 0)
            QVERIFY(sendEndRequest(child.processId(), request));

        QVERIFY2(child.waitForFinished(30000), out.constData());
        // What the simulator had received by the time the program was gone.
        const QStringList requests = sim.requests();
        out += child.readAllStandardOutput().replace("\r\n", "\n");
        const QByteArray errors = child.readAllStandardError();

        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const int entered = requests.indexOf(kEnterCalibration);
        QVERIFY2(entered >= 0, qPrintable(requests.join(u'\n')));
        QCOMPARE(requests.mid(entered + 1), sent);
        QVERIFY2(sim.log().contains(QStringLiteral("-> ") + kLeaveCalibration),
                 qPrintable(sim.log()));
        // The echo of the last write came back before the port was closed.
        QVERIFY2(out.contains("last exchange answered\nport closed\n"), out.constData());
        QVERIFY2(!errors.contains("Ошибка") && !errors.contains("Нет ответа"), errors.constData());
    }
};

int main(int argc, char** argv)
{
    const QByteArray which = qgetenv(kChildVariable);
    if (!which.isEmpty())
        return runChild(argc, argv, which);
    QApplication app(argc, argv);
    TestShutdown test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shutdown.moc"
