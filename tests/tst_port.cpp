// The port layer over a real pseudo-terminal line with a scripted device end.
#include "func.h"
#include "ptypeer.h"
#include "seams.h"
#include "serialport.h"

#include <QTemporaryFile>
#include <QtTest>

#include <termios.h>

namespace {

QByteArray bytes(const char* hex) { return QByteArray::fromHex(hex); }

QByteArray received(unsigned n) { return QByteArray(reinterpret_cast<const char*>(bufR), int(n)); }

bool bufRIsZero()
{
    for (std::uint8_t b : bufR)
        if (b != 0)
            return false;
    return true;
}

} // namespace

class TestPort : public QObject
{
    Q_OBJECT

    QStringList errors;
    QList<int> sleeps;

    // One exchange: a read of `count` registers at address 1.
    void exchange(std::uint8_t first, std::uint8_t count)
    {
        Formin(1, 3, 0, first, 0, count);
        writeport(bufT, 8);
        sleeps.clear();
        readport(5 + 2 * count);
    }

private slots:
    void init()
    {
        errors.clear();
        sleeps.clear();
        Fserch = false;
        ExitProcedure = false;
        seams::resetHooks();
        seams::hooks().errorBox = [this](const QString& text) { errors << text; };
        seams::hooks().sleep = [this](int ms) {
            sleeps << ms;
            seams::defaultSleep(ms);
        };
    }

    void cleanup()
    {
        ClosePort();
        qunsetenv("BGK_COM4");
        seams::resetHooks();
    }

    void comNamesMapToDevices()
    {
        qunsetenv("BGK_COM1");
        QCOMPARE(portDevicePath(0), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(portDevicePath(8), QStringLiteral("/dev/ttyUSB8"));
        QCOMPARE(portName(3), QStringLiteral("Com4"));
        qputenv("BGK_COM4", "/tmp/elsewhere");
        QCOMPARE(portDevicePath(3), QStringLiteral("/tmp/elsewhere"));
        QCOMPARE(portDevicePath(-1), QString());
        QCOMPARE(portDevicePath(9), QString());
    }

    void replyTiming_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expectedSleeps"); // 5 ms passes in readport

        const QByteArray ident = bytes("01030c00000000000000001234046a5d0f");
        QTest::newRow("waiting, 1 register") << bytes("010302016479ff") << 0 << 1 << 1;
        QTest::newRow("waiting, identification") << ident << 0 << 6 << 1;
        // The checksum bytes of a reply may both be zero; it is still complete.
        QTest::newRow("waiting, checksum 0000") << bytes("01030200050000") << 0 << 1 << 1;
        QTest::newRow("arriving during the wait") << bytes("010302016479ff") << 400 << 1 << 50;
    }

    void replyTiming()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, delayMs);
        QFETCH(int, count);
        QFETCH(int, expectedSleeps);

        PtyPeer peer;
        QVERIFY(peer.isOpen());
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        peer.script({{reply, delayMs}});

        exchange(1, std::uint8_t(count));

        QCOMPARE(ExitProcedure, false);
        QCOMPARE(received(reply.size()), reply);
        QCOMPARE(receivedCount, unsigned(reply.size()));
        QCOMPARE(sleeps.count(5), expectedSleeps);
        QVERIFY(errors.isEmpty());
        QCOMPARE(peer.requests(), QList<QByteArray>{QByteArray(reinterpret_cast<char*>(bufT), 8)});
    }

    void noReplyLeavesZeros()
    {
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        peer.script({{bytes("010302016479ff"), 0}, {QByteArray(), 0}});

        exchange(0, 1);
        QCOMPARE(bufR[3], std::uint8_t(0x01));
        exchange(0, 1);

        QVERIFY(bufRIsZero());
        QCOMPARE(receivedCount, 0u);
        QCOMPARE(ExitProcedure, false);
        QCOMPARE(sleeps.count(5), 50);
        QVERIFY(errors.isEmpty());
    }

    void shortReplyKeepsWhatCame()
    {
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        peer.script({{bytes("0103020164"), 0}});

        exchange(0, 1);

        QCOMPARE(received(7), bytes("01030201640000"));
        QCOMPARE(receivedCount, 5u);
        QCOMPARE(ExitProcedure, false);
        QVERIFY(errors.isEmpty());
    }

    void surplusBytesDoNotShiftTheNextReply()
    {
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        // Nine bytes for a read of seven, then a proper reply.
        peer.script({{bytes("010302016479ffaabb"), 0}, {bytes("01030200c8b9d2"), 0}});

        exchange(0, 1);
        QCOMPARE(received(9), bytes("010302016479ff0000"));

        exchange(0, 1);
        QCOMPARE(received(9), bytes("01030200c8b9d20000"));
        QCOMPARE(receivedCount, 7u);
    }

    void missingPort_data()
    {
        QTest::addColumn<bool>("searching");
        QTest::newRow("connecting") << false;
        QTest::newRow("searching") << true;
    }

    void missingPort()
    {
        QFETCH(bool, searching);
        Fserch = searching;
        qputenv("BGK_COM9", "/nonexistent/tty");
        PortSettings s;
        s.port = 8;

        QCOMPARE(Openport(s), true);
        QCOMPARE(ExitProcedure, true);
        QCOMPARE(portIsOpen(), false);

        std::fill(std::begin(bufR), std::end(bufR), 0x55);
        readport(7);
        qunsetenv("BGK_COM9");

        QVERIFY(bufRIsZero());
        QCOMPARE(sleeps.count(5), 50);
        QCOMPARE(ExitProcedure, !searching);
        const QStringList expected =
            searching ? QStringList()
                      : QStringList{QStringLiteral("Не удалось открыть порт"),
                                    QStringLiteral("Нет ответа, not  Readfile ")};
        QCOMPARE(errors, expected);
    }

    void closedPortReportsNoAnswer()
    {
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        ClosePort();
        ClosePort();
        QCOMPARE(portIsOpen(), false);
        QCOMPARE(readport(7), true);
        QCOMPARE(errors, QStringList{QStringLiteral("Нет ответа, not  Readfile ")});
    }

    void openingTwiceReopensTheSamePort()
    {
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        QCOMPARE(Openport(PortSettings{}), false);
        QVERIFY(portIsOpen());
        QVERIFY(errors.isEmpty());

        // Still usable after the second opening.
        peer.script({{bytes("010302016479ff"), 0}});
        exchange(0, 1);
        QCOMPARE(received(7), bytes("010302016479ff"));
    }

    void portInUseIsRefused()
    {
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());

        // Another program (or a second copy of the tool) holds the port.
        SerialPort other;
        QVERIFY(other.open(peer.slavePath()));
        QCOMPARE(Openport(PortSettings{}), true);
        QCOMPARE(errors, QStringList{QStringLiteral("Не удалось открыть порт")});

        // And the other way round: once the tool has it, nobody else gets it.
        other.close();
        errors.clear();
        QCOMPARE(Openport(PortSettings{}), false);
        SerialPort second;
        QVERIFY(!second.open(peer.slavePath()));
    }

    void searchSilencesOpeningFailure()
    {
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        SerialPort other;
        QVERIFY(other.open(peer.slavePath()));
        Fserch = true;
        QCOMPARE(Openport(PortSettings{}), true);
        QVERIFY(errors.isEmpty());
    }

    void nonTerminalIsNotAPort()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("keep");
        file.flush();
        qputenv("BGK_COM4", file.fileName().toLocal8Bit());

        QCOMPARE(Openport(PortSettings{}), true);
        Formin(1, 3, 0, 0, 0, 1);
        writeport(bufT, 8);
        file.seek(0);
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }

    void lineSettingsReachThePort_data()
    {
        QTest::addColumn<int>("speedItem");
        QTest::addColumn<int>("stopItem");
        QTest::addColumn<speed_t>("speed");
        QTest::addColumn<bool>("twoStopBits");

        QTest::newRow("1200, one stop bit") << 0 << 0 << speed_t(B1200) << false;
        QTest::newRow("19200, two stop bits") << 4 << 2 << speed_t(B19200) << true;
        QTest::newRow("115200, one and a half") << 7 << 1 << speed_t(B115200) << false;
        QTest::newRow("no speed selected") << -1 << 0 << speed_t(B9600) << false;
    }

    void lineSettingsReachThePort()
    {
        QFETCH(int, speedItem);
        QFETCH(int, stopItem);
        QFETCH(speed_t, speed);
        QFETCH(bool, twoStopBits);

        PtyPeer peer;
        termios before{};
        QCOMPARE(tcgetattr(peer.slaveFd(), &before), 0);
        cfsetospeed(&before, B9600);
        cfsetispeed(&before, B9600);
        before.c_cflag &= ~CSTOPB;
        QCOMPARE(tcsetattr(peer.slaveFd(), TCSANOW, &before), 0);

        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        PortSettings s;
        s.speed = speedItem;
        s.stopBits = stopItem;
        QCOMPARE(Openport(s), false);
        QVERIFY(errors.isEmpty());

        termios now{};
        QCOMPARE(tcgetattr(peer.slaveFd(), &now), 0);
        QCOMPARE(cfgetospeed(&now), speed);
        QCOMPARE(bool(now.c_cflag & CSTOPB), twoStopBits);
        QCOMPARE(now.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(now.c_cflag & CRTSCTS, tcflag_t(0));
        QCOMPARE(now.c_iflag & (IXON | IXOFF), tcflag_t(0));
        QCOMPARE(now.c_lflag & ICANON, tcflag_t(0));
    }

    void parityBits_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<tcflag_t>("start");
        QTest::addColumn<tcflag_t>("expected");

        QTest::newRow("none") << 0 << tcflag_t(PARENB | PARODD) << tcflag_t(0);
        QTest::newRow("odd") << 1 << tcflag_t(0) << tcflag_t(PARENB | PARODD);
        QTest::newRow("even") << 2 << tcflag_t(PARODD) << tcflag_t(PARENB);
        QTest::newRow("no selection") << -1 << tcflag_t(PARODD) << tcflag_t(PARODD);
    }

    void parityBits()
    {
        QFETCH(int, item);
        QFETCH(tcflag_t, start);
        QFETCH(tcflag_t, expected);
        termios tio{};
        tio.c_cflag = start;
        applyParity(tio, item);
        QCOMPARE(tio.c_cflag & (PARENB | PARODD), expected);
    }

    void speedItems()
    {
        const int expected[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
        for (int item = 0; item < 8; ++item)
            QCOMPARE(baudForItem(item), expected[item]);
        QCOMPARE(baudForItem(-1), 0);
        QCOMPARE(baudForItem(8), 0);
    }
};

QTEST_GUILESS_MAIN(TestPort)
#include "tst_port.moc"
