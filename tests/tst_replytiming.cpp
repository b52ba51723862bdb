// The early way of waiting for replies, which the command-line program uses
// with --fast: the same requests, each reply taken as soon as it is in, a
// silent line given up after the timeout. Over a real pseudo-terminal line
// with a scripted device end.
#include "func.h"
#include "portrecorder.h"
#include "ptypeer.h"
#include "seams.h"

#include <QElapsedTimer>
#include <QtTest>

class TestReplyTiming : public QObject, private PortRecorder
{
    Q_OBJECT
    std::unique_ptr<PtyPeer> peer;

    void openLine(bool early, int timeoutMs = 100)
    {
        peer = std::make_unique<PtyPeer>();
        QVERIFY(peer->isOpen());
        PortSettings settings;
        settings.device = peer->slavePath();
        QCOMPARE(Openport(settings), false);
        setReplyTiming({early, timeoutMs});
    }

    // A read of one register at address 1, as the address search probes.
    qint64 probe()
    {
        QElapsedTimer t;
        t.start();
        Formin(1, 3, 0, 0, 0, 1);
        writeport(bufT, 8);
        readport(7);
        return t.elapsed();
    }

private slots:
    void init() { recordSeams(); }

    void cleanup()
    {
        ClosePort();
        peer.reset();
        setReplyTiming({});
        seams::resetHooks();
    }

    void windowsKeepTheSchedule()
    {
        QCOMPARE(replyTiming().early, false);
        openLine(false);
        peer->script({{bytes("0103020164b83f"), 0}});
        probe();
        QVERIFY(sleeps.contains(290));
        QCOMPARE(received(7), bytes("0103020164b83f"));
    }

    void replyIsTakenWhenItIsIn_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("after 60 ms") << 60;
        // Later than the line's usual read time: the timeout asked for holds.
        QTest::newRow("after 400 ms") << 400;
    }
    void replyIsTakenWhenItIsIn()
    {
        QFETCH(int, delayMs);
        // A timeout far beyond the delay: a loaded machine may hold the
        // peer's reply back, and this case is about taking it once it is in.
        openLine(true, 5000);
        peer->script({{bytes("0103020164b83f"), delayMs}});
        const qint64 ms = probe();
        QCOMPARE(received(7), bytes("0103020164b83f"));
        QCOMPARE(receivedCount, 7u);
        QCOMPARE(ExitProcedure, false);
        // Not the schedule's 290 ms after the request, nor its 5 ms passes.
        QVERIFY(!sleeps.contains(290));
        QVERIFY(!sleeps.contains(5));
        QVERIFY2(ms >= delayMs, qPrintable(QString::number(ms)));
        // The very request the windows send.
        QCOMPARE(peer->requests(), QList<QByteArray>{bytes("010300000001840a")});
    }

    void silentLineIsGivenUpAfterTheTimeout()
    {
        openLine(true, 150);
        std::fill(std::begin(bufR), std::end(bufR), 0x55);
        const qint64 ms = probe();
        QVERIFY(bufRIsZero());
        QCOMPARE(receivedCount, 0u);
        QCOMPARE(receivedUnfit, false);
        QCOMPARE(ExitProcedure, false);
        QVERIFY(errors.isEmpty());
        QVERIFY2(ms >= 150, qPrintable(QString::number(ms)));
    }

    void replyAfterTheTimeoutIsNotTaken()
    {
        openLine(true, 50);
        peer->script({{bytes("0103020164b83f"), 300}});
        probe();
        QVERIFY(bufRIsZero());
        // Nor does it answer the next request when it comes late.
        peer->script({{bytes("010302016579ff"), 0}});
        QTest::qWait(400);
        // This reply is due at once; a timeout far beyond it keeps a loaded
        // machine from making it late too.
        setReplyTiming({true, 5000});
        probe();
        QCOMPARE(received(7), bytes("010302016579ff"));
    }

    void unfittingReplyIsNoReplyButNoted_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("bad checksum") << bytes("0103020164b83e");
        QTest::newRow("another address") << bytes("0203020164fc3f");
        QTest::newRow("exception") << bytes("018302c0f1");
    }
    void unfittingReplyIsNoReplyButNoted()
    {
        QFETCH(QByteArray, reply);
        // A timeout far beyond the peer's answer, which a loaded machine may
        // hold back: this case is about the reply once it is in.
        openLine(true, 5000);
        peer->script({{reply, 0}});
        probe();
        QVERIFY(bufRIsZero());
        QCOMPARE(receivedCount, 0u);
        QCOMPARE(receivedUnfit, true);
        // The next exchange starts clean (the peer is silent now: the usual
        // timeout gives it up).
        setReplyTiming({true, 100});
        probe();
        QCOMPARE(receivedUnfit, false);
    }

    void vanishedLineIsReported()
    {
        // The hang-up ends the wait when it comes; the timeout only has to be
        // later than a loaded machine may make it.
        openLine(true, 5000);
        peer->script({{QByteArray(), 0, true}});
        probe();
        QCOMPARE(portIsOpen(), false);
        QCOMPARE(ExitProcedure, true);
        QCOMPARE(errors, QStringList{QStringLiteral("Нет ответа, not  Readfile ")});
    }
};

QTEST_GUILESS_MAIN(TestReplyTiming)
#include "tst_replytiming.moc"
