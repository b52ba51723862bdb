// The port on Windows: the device-control block made of the connection
// window's selections, the COM names, why a port did not open, and the link
// over a COM port that Wine maps to the detector simulator's line: the
// schedule, a reply that does not fit, and a line that goes away.
#include "dcbsettings.h"
#include "func.h"
#include "portrecorder.h"
#include "serialport.h"
#include "simprocess.h"

#include <QtTest>

class TestWinPort : public QObject, PortRecorder
{
    Q_OBJECT

    QList<QPair<QString, QString>> reasons; // boxes with a reason beneath
    SimProcess sim;

    bool openSim(const QStringList& args, int stopBits = 0)
    {
        if (!sim.start(args))
            return false;
        PortSettings s;
        s.device = sim.linkPath();
        s.stopBits = stopBits;
        if (!Openport(s))
            return true;
        qWarning().noquote() << sim.linkPath() << "did not open:" << lastOpenFailure();
        return false;
    }

    // Reads the identification block (six registers from register 1).
    void identify(std::uint8_t address = 1)
    {
        Formin(address, 3, 0, 1, 0, 6);
        writeport(bufT, 8);
        readport(17);
    }

private slots:
    void init()
    {
        recordSeams();
        reasons.clear();
        seams::hooks().errorBoxWithReason = [this](const QString& text, const QString& reason) {
            reasons.append({text, reason});
        };
        qunsetenv("BGK_COM4");
        qunsetenv("BGK_COM9");
    }

    void cleanup()
    {
        ClosePort();
        sim.stop();
        seams::resetHooks();
    }

    void lineSettings_data()
    {
        QTest::addColumn<int>("speedItem");
        QTest::addColumn<int>("parityItem");
        QTest::addColumn<int>("stopItem");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");

        const int speeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
        for (int item = 0; item < 8; ++item)
            QTest::addRow("speed item %d", item)
                << item << 2 << 0 << speeds[item] << int(EVENPARITY) << int(ONESTOPBIT);
        QTest::newRow("no speed: as reported")
            << -1 << 2 << 0 << 9600 << int(EVENPARITY) << int(ONESTOPBIT);
        QTest::newRow("speed item 8: as reported")
            << 8 << 2 << 0 << 9600 << int(EVENPARITY) << int(ONESTOPBIT);
        QTest::newRow("parity none") << 4 << 0 << 0 << 19200 << int(NOPARITY) << int(ONESTOPBIT);
        QTest::newRow("parity odd") << 4 << 1 << 0 << 19200 << int(ODDPARITY) << int(ONESTOPBIT);
        QTest::newRow("no parity: as reported")
            << 4 << -1 << 0 << 19200 << int(MARKPARITY) << int(ONESTOPBIT);
        QTest::newRow("one and a half stop bits")
            << 4 << 2 << 1 << 19200 << int(EVENPARITY) << int(ONE5STOPBITS);
        QTest::newRow("two stop bits")
            << 4 << 2 << 2 << 19200 << int(EVENPARITY) << int(TWOSTOPBITS);
        QTest::newRow("no stop bits: as reported")
            << 4 << 2 << -1 << 19200 << int(EVENPARITY) << int(TWOSTOPBITS);
    }

    // Whatever the port reported before (here 9600 baud, mark parity, two
    // stop bits, 7 data bits and every kind of flow control), the record
    // carries the selections, 8 data bits and no flow control.
    void lineSettings()
    {
        QFETCH(int, speedItem);
        QFETCH(int, parityItem);
        QFETCH(int, stopItem);
        QFETCH(int, baud);
        QFETCH(int, parity);
        QFETCH(int, stopBits);

        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        dcb.BaudRate = CBR_9600;
        dcb.Parity = MARKPARITY;
        dcb.StopBits = TWOSTOPBITS;
        dcb.ByteSize = 7;
        dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fOutX = dcb.fInX = dcb.fDsrSensitivity = TRUE;
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
        dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
        dcb.fNull = dcb.fErrorChar = dcb.fAbortOnError = TRUE;
        PortSettings s;
        s.speed = speedItem;
        s.parity = parityItem;
        s.stopBits = stopItem;
        applyLineSettings(dcb, s);

        QCOMPARE(int(dcb.BaudRate), baud);
        QCOMPARE(int(dcb.Parity), parity);
        QCOMPARE(int(dcb.StopBits), stopBits);
        QCOMPARE(int(dcb.ByteSize), 8);
        QCOMPARE(bool(dcb.fParity), parity != NOPARITY);
        QVERIFY(dcb.fBinary);
        QVERIFY(!dcb.fOutxCtsFlow && !dcb.fOutxDsrFlow && !dcb.fOutX && !dcb.fInX);
        QVERIFY(!dcb.fDsrSensitivity && !dcb.fNull && !dcb.fErrorChar && !dcb.fAbortOnError);
        QVERIFY(dcb.fRtsControl != RTS_CONTROL_HANDSHAKE);
        QVERIFY(dcb.fDtrControl != DTR_CONTROL_HANDSHAKE);
    }

    // Reads return at once with what has come; the link keeps the schedule.
    void timeoutsReturnAtOnce()
    {
        const COMMTIMEOUTS t = immediateTimeouts(10);
        QCOMPARE(t.ReadIntervalTimeout, DWORD(MAXDWORD));
        QCOMPARE(t.ReadTotalTimeoutMultiplier, DWORD(0));
        QCOMPARE(t.ReadTotalTimeoutConstant, DWORD(0));
        QCOMPARE(t.WriteTotalTimeoutConstant, DWORD(10));
    }

    void comNamesMapToComPorts()
    {
        QCOMPARE(portDevicePath(0), QStringLiteral("\\\\.\\COM1"));
        QCOMPARE(portDevicePath(8), QStringLiteral("\\\\.\\COM9"));
        qputenv("BGK_COM4", "COM12");
        QCOMPARE(portDevicePath(3), QStringLiteral("COM12"));
    }

    // "Com9" with no COM9: the box says which port was missing and which
    // ports there are now; the flag is set, and a read then reports no
    // answer.
    void missingPortSaysWhichPortsThereAre()
    {
        PortSettings s;
        s.port = 8;
        QCOMPARE(Openport(s), true);
        QCOMPARE(reasons.size(), 1);
        QCOMPARE(reasons.at(0).first, QStringLiteral("Не удалось открыть порт"));
        const QString reason = reasons.at(0).second;
        QVERIFY2(reason.startsWith(QStringLiteral("Порта COM9 нет.")), qPrintable(reason));
        QVERIFY2(reason.contains(QStringLiteral("Сейчас")), qPrintable(reason));
        QCOMPARE(lastOpenFailure(), reason);

        QCOMPARE(readport(7), true);
        QCOMPARE(errors, QStringList{QStringLiteral("Нет ответа, not  Readfile ")});
    }

    void missingPortDuringSearchIsSilent()
    {
        Fserch = true;
        PortSettings s;
        s.port = 8;
        QCOMPARE(Openport(s), true);
        QVERIFY(reasons.isEmpty());
        QCOMPARE(readport(7), false);
        QVERIFY(errors.isEmpty());
        Fserch = false;
    }

    // The detector answers within the 290 ms after the request: the whole
    // reply is waiting and taken on the first pass.
    void identificationOnTheSchedule_data()
    {
        QTest::addColumn<int>("stopItem");
        QTest::newRow("one stop bit") << 0;
        QTest::newRow("one and a half stop bits") << 1;
        QTest::newRow("two stop bits") << 2;
    }

    void identificationOnTheSchedule()
    {
        QFETCH(int, stopItem);
        QVERIFY(openSim({QStringLiteral("--model"), QStringLiteral("760"),
                         QStringLiteral("--serial"), QStringLiteral("0x4321")},
                        stopItem));
        QVERIFY(portIsOpen());
        identify();
        QVERIFY(errors.isEmpty());
        QCOMPARE(ExitProcedure, false);
        QCOMPARE(receivedCount, 17u);
        QCOMPARE(received(3), bytes("01030c"));
        QCOMPARE(TwoByteToInt(bufR[5], bufR[6]), 0x4321);
        QCOMPARE(sleeps, (QList<int>{290, 5}));
        QCOMPARE(sim.requests(), QStringList{QStringLiteral("01 03 00 01 00 06 94 08")});
    }

    // A second request on the same open port gets its own reply: nothing of
    // the first is left over to shift it.
    void repliesFollowTheirRequests()
    {
        QVERIFY(openSim({QStringLiteral("--model"), QStringLiteral("740")}));
        identify();
        QCOMPARE(receivedCount, 17u);
        Formin(1, 3, 0, 4, 0, 1);
        writeport(bufT, 8);
        readport(7);
        QCOMPARE(receivedCount, 7u);
        QCOMPARE(TwoByteToInt(bufR[3], bufR[4]), 440);
    }

    // A reply with a bad checksum is no reply: zeros, no message.
    void unfittingReplyIsNoReply()
    {
        QVERIFY(openSim({QStringLiteral("--bad-crc")}));
        identify();
        QVERIFY(errors.isEmpty());
        QCOMPARE(ExitProcedure, false);
        QCOMPARE(receivedCount, 0u);
        QCOMPARE(receivedUnfit, true);
        QVERIFY(bufRIsZero());
    }

    // A silent detector: the whole wait of 50 passes, zeros, no message.
    void silentDetectorWaitsTheSchedule()
    {
        QVERIFY(openSim({QStringLiteral("--silent")}));
        identify();
        QVERIFY(errors.isEmpty());
        QCOMPARE(receivedCount, 0u);
        QCOMPARE(sleeps.size(), 51);
        QVERIFY(bufRIsZero());
    }

    // The line goes away while the port is open (the simulator ends and
    // its pseudo-terminal closes, as an adapter pulled out): the next
    // exchange says there is no answer, and the port is closed.
    void vanishedLine()
    {
        QVERIFY(openSim({QStringLiteral("--model"), QStringLiteral("740")}));
        identify();
        QCOMPARE(receivedCount, 17u);
        sim.stop();
        errors.clear();
        identify();
        QCOMPARE(ExitProcedure, true);
        QCOMPARE(errors, QStringList{QStringLiteral("Нет ответа, not  Readfile ")});
        QVERIFY(!portIsOpen());
    }

    // A bare "COM12" opens the port as "\\.\COM12" does.
    void bareComNameOpens()
    {
        QVERIFY(sim.start({QStringLiteral("--model"), QStringLiteral("740")}));
        const QString bare = sim.linkPath().mid(4);
        QVERIFY(bare.startsWith(QStringLiteral("COM")));
        qputenv("BGK_COM4", bare.toLatin1());
        PortSettings s;
        s.port = 3;
        QCOMPARE(Openport(s), false);
        identify();
        QCOMPARE(receivedCount, 17u);
    }

    // The port list's marks: a COM port that is there, one that is not.
    // (Wine keeps a port it has opened once in its device names after the
    // line is gone, so a port that goes away is not checked here.)
    void presenceOfComPorts()
    {
        QVERIFY(sim.start({QStringLiteral("--model"), QStringLiteral("740")}));
        QVERIFY(portPresence(sim.linkPath()).present);
        QVERIFY(portPresence(sim.linkPath().mid(4)).present);
        QVERIFY(!portPresence(QStringLiteral("\\\\.\\COM251")).present);
        QVERIFY(!portPresence(QString()).present);
    }

    void secondOpenIsRefused()
    {
        QSKIP("Wine does not refuse a second open of a COM port; Windows refuses it with access "
              "denied, which the port reports as taken by another program");
    }
};

QTEST_GUILESS_MAIN(TestWinPort)
#include "tst_winport.moc"
