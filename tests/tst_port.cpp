// The port layer over a real pseudo-terminal line with a scripted device end.
#include "func.h"
#include "portrecorder.h"
#include "ptypeer.h"
#include "seams.h"
#include "serialport.h"
#include "termiossettings.h"

#include <QTemporaryFile>
#include <QtTest>

#include <memory>

#include <termios.h>

// Tests reach their pseudo-terminal by putting its path into BGK_COM4, the port that default
// PortSettings select. The port, its buffers bufT and bufR and flags such as ExitProcedure are
// global, so they carry over from one exchange to the next within a test.
class TestPort : public QObject, private PortRecorder
{
    Q_OBJECT

    // One exchange: a read of `count` registers at address 1.
    void exchange(std::uint8_t first, std::uint8_t count)
    {
        // The arguments after the function code are high and low bytes in pairs: first register,
        // then register count. The request is built in bufT.
        Formin(1, 3, 0, first, 0, count);
        writeport(bufT, 8);
        // Cleared between writing and reading, so that sleeps holds only the waits of this
        // readport call.
        sleeps.clear();
        // A reply has address, function, byte count and two checksum bytes around two bytes for
        // each register: 7 bytes for one register, 17 for six.
        readport(5 + 2 * count);
    }

private slots:
    void init()
    {
        recordSeams();
        // The flag is global, and a test that ends with a port error leaves it true.
        ExitProcedure = false;
    }

    void cleanup()
    {
        // The port is global too and must not stay open into the next row. Closing comes before
        // the hooks are reset, and is harmless if the test has already closed it.
        ClosePort();
        qunsetenv("BGK_COM4");
        seams::resetHooks();
    }

    void comNamesMapToDevices()
    {
        // A setting in the environment would override the default path that is checked next.
        qunsetenv("BGK_COM1");
        QCOMPARE(portDevicePath(0), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(portDevicePath(8), QStringLiteral("/dev/ttyUSB8"));
        // Indexes count from 0 and names from 1, so index 3 is "Com4" and is redirected by
        // BGK_COM4.
        QCOMPARE(portName(3), QStringLiteral("Com4"));
        qputenv("BGK_COM4", "/tmp/elsewhere");
        QCOMPARE(portDevicePath(3), QStringLiteral("/tmp/elsewhere"));
        // Valid indexes are 0 to 8; outside them the path is empty.
        QCOMPARE(portDevicePath(-1), QString());
        QCOMPARE(portDevicePath(9), QString());
    }

    void replyTiming_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // 0: the reply is on the line before the read begins; N: the
        // detector sends it at the Nth pass of the wait, well within the
        // read's 207 ms, however long the passes before took.
        QTest::addColumn<int>("sentAtPass");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expectedSleeps"); // 5 ms passes in readport

        const QByteArray ident = bytes("01030c00000000000000001234046a5529");
        // A reply already on the line is taken after a single pass, for 7 bytes as for 17.
        QTest::newRow("waiting, 1 register") << bytes("0103020164b83f") << 0 << 1 << 1;
        QTest::newRow("waiting, identification") << ident << 0 << 6 << 1;
        // The checksum bytes of a reply may both be zero; it is still complete.
        QTest::newRow("waiting, checksum 0000") << bytes("010302a1310000") << 0 << 1 << 1;
        // Once the first look finds nothing, the wait runs through all 50 passes, even if the
        // reply comes at the first of them.
        QTest::newRow("arriving during the wait") << bytes("0103020164b83f") << 1 << 1 << 50;
    }

    void replyTiming()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, sentAtPass);
        QFETCH(int, count);
        QFETCH(int, expectedSleeps);

        PtyPeer peer;
        QVERIFY(peer.isOpen());
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        // Openport returns false when the port was opened and true when it failed.
        QCOMPARE(Openport(PortSettings{}), false);
        if (sentAtPass == 0) {
            peer.script({{reply, 0}});
        } else {
            // Sent by the pass that is counted, however long the passes take.
            seams::hooks().sleep = [this, &peer, reply, sentAtPass](int ms) {
                // Recorded before the comparison, so the current pass is already counted. The
                // reply is sent before the real sleep, which gives the bytes time to cross the
                // line.
                sleeps << ms;
                // Passes of readport are the sleeps of 5 ms; other lengths are slept without being
                // counted.
                if (ms == 5 && sleeps.count(5) == sentAtPass)
                    peer.send(reply);
                seams::defaultSleep(ms);
            };
        }

        exchange(1, std::uint8_t(count));

        QCOMPARE(ExitProcedure, false);
        QCOMPARE(received(reply.size()), reply);
        QCOMPARE(receivedCount, unsigned(reply.size()));
        QCOMPARE(sleeps.count(5), expectedSleeps);
        QVERIFY(errors.isEmpty());
        // Exactly one request has gone out, and it is byte for byte what Formin built.
        QCOMPARE(peer.requests(), QList<QByteArray>{QByteArray(reinterpret_cast<char*>(bufT), 8)});
    }

    void noReplyLeavesZeros()
    {
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        // The first exchange is answered and the second is not. Without the first, zeros in bufR
        // could simply mean that nothing had ever been written there.
        peer.script({{bytes("0103020164b83f"), 0}, {QByteArray(), 0}});

        exchange(0, 1);
        // The register value 0x0164 begins at index 3 with its high byte, so bufR really holds the
        // first reply before the second exchange.
        QCOMPARE(bufR[3], std::uint8_t(0x01));
        exchange(0, 1);

        QVERIFY(bufRIsZero());
        QCOMPARE(receivedCount, 0u);
        // Silence is an ordinary outcome: it raises no flag and reports nothing, and shows only in
        // the zeros and the count.
        QCOMPARE(ExitProcedure, false);
        QCOMPARE(sleeps.count(5), 50);
        QVERIFY(errors.isEmpty());
    }

    // A reply that does not answer the request reads exactly as no reply,
    // whether it was waiting at once or came during the wait.
    void unfittingReplyIsNoReply_data()
    {
        QTest::addColumn<std::uint8_t>("address");
        QTest::addColumn<std::uint8_t>("count");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("delayMs");

        // Each reply is tried twice: at once, and after 100 ms, which lies inside the 207 ms of
        // the read.
        const auto row = [](const char* name, std::uint8_t address, std::uint8_t count,
                            const char* reply) {
            QTest::addRow("%s, waiting", name) << address << count << bytes(reply) << 0;
            QTest::addRow("%s, during the wait", name) << address << count << bytes(reply) << 100;
        };
        // Differs from the good reply 0103020164b83f in its last byte only.
        row("corrupted checksum", 1, 1, "0103020164b83e");
        row("from address 2", 1, 1, "0203020164fc3f");
        // This is the good reply itself; it fails only because address 2 was asked.
        row("to address 2 from address 1", 2, 1, "0103020164b83f");
        row("function 04", 1, 1, "0104020164b94b");
        row("byte count 4", 1, 1, "0103040164583e");
        row("one byte short", 1, 1, "0103020164b8");
        row("two bytes short", 1, 1, "0103020164");
        // An exception sets the top bit of the function code, 03 to 83, and has 5 bytes where 7
        // are expected.
        row("exception", 1, 1, "018302c0f1");
        row("identification, corrupted checksum", 1, 6, "01030c00000000000000001234046a552a");
        // The length is right and 04 6a stands at the same place as in a real identification, but
        // the reply does not begin with the address and function asked for. Length and those two
        // bytes must not be enough.
        row("identification, 17 bytes holding 04 6a", 1, 6, "5a17c300010203040506070809046a1122");
        row("identification, two bytes short", 1, 6, "01030c00000000000000001234046a");
    }

    void unfittingReplyIsNoReply()
    {
        QFETCH(std::uint8_t, address);
        QFETCH(std::uint8_t, count);
        QFETCH(QByteArray, reply);
        QFETCH(int, delayMs);

        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        peer.script({{reply, delayMs}});
        // Filled with a value other than zero, so zeros afterwards prove that readport cleared the
        // buffer.
        std::fill(std::begin(bufR), std::end(bufR), 0x55);

        Formin(address, 3, 0, 0, 0, count);
        writeport(bufT, 8);
        QCOMPARE(readport(5 + 2 * count), false);

        QVERIFY(bufRIsZero());
        QCOMPARE(receivedCount, 0u);
        QCOMPARE(ExitProcedure, false);
        QVERIFY(errors.isEmpty());
        QCOMPARE(peer.requests().size(), 1);
        // An unfitting reply does not cost the connection; only a lost device closes the port.
        QVERIFY(portIsOpen());
    }

    // An echo counts only when it is whole and its checksum holds.
    void writeEcho_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("taken");
        QTest::newRow("whole echo") << bytes("0106000409c4cfc8") << true;
        QTest::newRow("bad checksum") << bytes("0106000409c4cfc9") << false;
        QTest::newRow("one byte short") << bytes("0106000409c4cf") << false;
        // Function 06 with its top bit set gives 86.
        QTest::newRow("exception") << bytes("0186030261") << false;
    }

    void writeEcho()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, taken);
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        peer.script({{reply, 0}});

        // Writes 0x09C4, which is 2500, to register 4. The device confirms a write by sending the
        // same 8 bytes back, so 8 is also the length to read.
        Formin(1, 6, 0, 4, 0x09, 0xC4);
        writeport(bufT, 8);
        readport(8);

        QCOMPARE(received(8), taken ? reply : QByteArray(8, '\0'));
        QCOMPARE(receivedCount, taken ? 8u : 0u);
        QCOMPARE(ExitProcedure, false);
        QVERIFY(errors.isEmpty());
    }

    // A reply that comes after its exchange has given up must not answer the
    // next request.
    void lateReplyDoesNotAnswerTheNextRequest_data()
    {
        QTest::addColumn<std::uint8_t>("secondAddress");
        QTest::addColumn<std::uint8_t>("secondCount");
        QTest::addColumn<QByteArray>("secondReply");

        // The first reply comes only after its exchange has given up and the
        // second request has gone out, right before the second reply.
        QTest::newRow("to address 2, silent") << std::uint8_t(2) << std::uint8_t(1) << QByteArray();
        QTest::newRow("to address 2, answering behind it")
            << std::uint8_t(2) << std::uint8_t(1) << bytes("02030200053c47");
        QTest::newRow("to address 1, three registers")
            << std::uint8_t(1) << std::uint8_t(3) << bytes("010306000100020003fd74");
    }

    void lateReplyDoesNotAnswerTheNextRequest()
    {
        QFETCH(std::uint8_t, secondAddress);
        QFETCH(std::uint8_t, secondCount);
        QFETCH(QByteArray, secondReply);
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        // The first entry is the reply held back until the second request is out; the second entry
        // follows it on the line.
        peer.script({{bytes("0103020164b83f"), 0, false, true}, {secondReply, 0}});

        exchange(0, 1);
        QVERIFY(bufRIsZero()); // nothing in time

        Formin(secondAddress, 3, 0, 0, 0, secondCount);
        writeport(bufT, 8);
        readport(5 + 2 * secondCount);

        // A fitting second reply is given up as well. In the last row 11 bytes are expected, but
        // the line begins with the late reply, whose byte count is 2 instead of 6. Losing one
        // exchange is preferred to taking an old value for a new one.
        QVERIFY(bufRIsZero());
        QCOMPARE(receivedCount, 0u);
        QCOMPARE(ExitProcedure, false);
        QVERIFY(errors.isEmpty());
        QCOMPARE(peer.requests().size(), 2);
        QCOMPARE(peer.requests().at(1).at(0), char(secondAddress));
    }

    // The device goes away while the port is open: the exchange that finds
    // it gone reports it once, and the port counts as closed from then on.
    void vanishedDevice_data()
    {
        QTest::addColumn<bool>("beforeTheRequest");
        QTest::addColumn<bool>("searching");
        QTest::newRow("after the request") << false << false;
        QTest::newRow("before the request") << true << false;
        QTest::newRow("after the request, searching") << false << true;
    }

    void vanishedDevice()
    {
        QFETCH(bool, beforeTheRequest);
        QFETCH(bool, searching);
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        // While searching, a lost device is still noticed and the port closed, but nothing is
        // reported and ExitProcedure stays false.
        Fserch = searching;
        if (beforeTheRequest)
            peer.hangUp();
        else
            peer.script({{QByteArray(), 0, true}});

        std::fill(std::begin(bufR), std::end(bufR), 0x55);
        Formin(1, 3, 0, 1, 0, 6);
        writeport(bufT, 8);
        readport(17);

        QVERIFY(bufRIsZero());
        QCOMPARE(ExitProcedure, !searching);
        QCOMPARE(portIsOpen(), false);
        // One report for the whole exchange, also when the device was gone before the write and
        // both halves met a dead line.
        const QStringList once =
            searching ? QStringList() : QStringList{QStringLiteral("Нет ответа, not  Readfile ")};
        QCOMPARE(errors, once);

        // The next exchange finds no port, as after a failed opening.
        errors.clear();
        // ExitProcedure is not reset here and may still be true from the exchange before; the
        // emptied error list is what shows that a new report was made.
        exchange(0, 1);
        QCOMPARE(ExitProcedure, !searching);
        QCOMPARE(errors, once);

        // Opening it again is tried anew, and fails while the device is gone.
        Fserch = false;
        // Searching also silences a failed opening, so it is switched off to let the report
        // checked below appear in every row.
        errors.clear();
        QCOMPARE(Openport(PortSettings{}), true);
        QCOMPARE(errors, QStringList{QStringLiteral("Не удалось открыть порт")});
        QCOMPARE(portIsOpen(), false);
    }

    // Once the device is back (here: a new line at the same name), the port
    // opens and answers again.
    void deviceBackAfterVanishing()
    {
        // Held by pointer so that the vanished line can be replaced by a new one within the test.
        auto peer = std::make_unique<PtyPeer>();
        qputenv("BGK_COM4", peer->slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        peer->hangUp();
        exchange(0, 1);
        QCOMPARE(ExitProcedure, true);
        QCOMPARE(portIsOpen(), false);

        peer = std::make_unique<PtyPeer>();
        // The new line may have another path, so the variable is set again; to the port layer it
        // is still Com4.
        qputenv("BGK_COM4", peer->slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        peer->script({{bytes("0103020164b83f"), 0}});
        exchange(0, 1);
        // The flag was true after the failed exchange and the test does not reset it, so opening
        // again or the good exchange must have cleared it.
        QCOMPARE(ExitProcedure, false);
        QCOMPARE(received(7), bytes("0103020164b83f"));
    }

    void surplusBytesDoNotShiftTheNextReply()
    {
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        // Nine bytes for a read of seven, then a proper reply.
        peer.script({{bytes("0103020164b83faabb"), 0}, {bytes("01030200c8b9d2"), 0}});

        exchange(0, 1);
        // The first seven bytes form a fitting reply and are taken. The surplus aa bb is dropped,
        // leaving zeros behind the reply.
        QCOMPARE(received(9), bytes("0103020164b83f0000"));

        exchange(0, 1);
        // Had the surplus stayed on the line, this read would begin with aa bb and be refused.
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
        // A failed opening raises the flag even while searching; only the report is held back.
        QCOMPARE(ExitProcedure, true);
        QCOMPARE(portIsOpen(), false);

        std::fill(std::begin(bufR), std::end(bufR), 0x55);
        readport(7);
        // cleanup unsets BGK_COM4 only. This is done ahead of the checks, since a failing one
        // would leave the test at once.
        qunsetenv("BGK_COM9");

        QVERIFY(bufRIsZero());
        // Reading without a port still takes the full 50 passes, so callers see the same timing as
        // with a silent device.
        QCOMPARE(sleeps.count(5), 50);
        // The read sets the flag anew: it stays true when connecting, and goes back to false while
        // searching.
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
        // Closing a closed port must do nothing.
        ClosePort();
        QCOMPARE(portIsOpen(), false);
        // True means a port error here, where an unanswered request on an open port returns false.
        QCOMPARE(readport(7), true);
        QCOMPARE(errors, QStringList{QStringLiteral("Нет ответа, not  Readfile ")});
    }

    void openingTwiceReopensTheSamePort()
    {
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        // An open port is refused to a second opener, even in the same process, so Openport has to
        // let go of its own hold before it opens again.
        QCOMPARE(Openport(PortSettings{}), false);
        QVERIFY(portIsOpen());
        QVERIFY(errors.isEmpty());

        // Still usable after the second opening.
        peer.script({{bytes("0103020164b83f"), 0}});
        exchange(0, 1);
        QCOMPARE(received(7), bytes("0103020164b83f"));
    }

    void portInUseIsRefused()
    {
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());

        // Another program (or a second copy of the tool) holds the port.
        SerialPort other;
        // The hold works between two objects of one process, so this one can stand for another
        // program.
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
        // Without the flush the bytes could still sit in this object's buffer and not in the file.
        file.flush();
        qputenv("BGK_COM4", file.fileName().toLocal8Bit());

        QCOMPARE(Openport(PortSettings{}), true);
        // The request is sent although opening failed: nothing may be written to a file that was
        // mistaken for a port.
        Formin(1, 3, 0, 0, 0, 1);
        writeport(bufT, 8);
        file.seek(0);
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }

    // What Openport leaves on a real pseudo-terminal, read back with
    // tcgetattr. A pseudo-terminal keeps the speed, the stop bits and the
    // odd/even choice but always clears the parity-enable bit, so whether
    // parity is switched on at all is checked on the record (parityBits).
    void lineSettingsReachThePort_data()
    {
        QTest::addColumn<int>("speedItem");
        QTest::addColumn<int>("stopItem");
        QTest::addColumn<int>("parityItem");
        QTest::addColumn<bool>("startTwoStop"); // the line before Openport (at 9600 baud)
        QTest::addColumn<bool>("startOdd");
        QTest::addColumn<speed_t>("speed");
        QTest::addColumn<bool>("twoStopBits");
        QTest::addColumn<bool>("odd");

        // The position in this list is the speed item, so its order has to match the one Openport
        // uses.
        const speed_t speeds[] = {B1200, B2400, B4800, B9600, B19200, B38400, B57600, B115200};
        const char* names[] = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
        for (int item = 0; item < 8; ++item)
            QTest::addRow("speed item %d: %s", item, names[item])
                << item << 0 << 0 << true << true << speeds[item] << false << false;
        // An item outside 0 to 7 ends at 9600, which is also the speed the line starts with.
        QTest::newRow("no speed selected")
            << -1 << 0 << 0 << true << true << speed_t(B9600) << false << false;
        QTest::newRow("speed item 8")
            << 8 << 0 << 0 << true << true << speed_t(B9600) << false << false;

        QTest::newRow("stop item 0: one")
            << 4 << 0 << 2 << true << false << speed_t(B19200) << false << false;
        // Item 1 leaves the stop bits as they were, as no selection does. It is run from both
        // starting states, because either one alone would also pass if the item set that state.
        QTest::newRow("stop item 1 from two: kept")
            << 4 << 1 << 2 << true << false << speed_t(B19200) << true << false;
        QTest::newRow("stop item 1 from one: kept")
            << 4 << 1 << 2 << false << false << speed_t(B19200) << false << false;
        QTest::newRow("stop item 2: two")
            << 4 << 2 << 2 << false << false << speed_t(B19200) << true << false;
        QTest::newRow("no stop item")
            << 4 << -1 << 2 << true << false << speed_t(B19200) << true << false;

        // Where an item is meant to change the odd bit, the line starts with the opposite, so a
        // setting that never arrived would show.
        QTest::newRow("parity item 0: none")
            << 4 << 0 << 0 << false << true << speed_t(B19200) << false << false;
        QTest::newRow("parity item 1: odd")
            << 4 << 0 << 1 << false << false << speed_t(B19200) << false << true;
        QTest::newRow("parity item 2: even")
            << 4 << 0 << 2 << false << true << speed_t(B19200) << false << false;
        QTest::newRow("no parity item")
            << 4 << 0 << -1 << false << true << speed_t(B19200) << false << true;
    }

    void lineSettingsReachThePort()
    {
        QFETCH(int, speedItem);
        QFETCH(int, stopItem);
        QFETCH(int, parityItem);
        QFETCH(bool, startTwoStop);
        QFETCH(bool, startOdd);
        QFETCH(speed_t, speed);
        QFETCH(bool, twoStopBits);
        QFETCH(bool, odd);

        PtyPeer peer;
        termios before{};
        QCOMPARE(tcgetattr(peer.slaveFd(), &before), 0);
        cfsetospeed(&before, B9600);
        cfsetispeed(&before, B9600);
        before.c_cflag = startTwoStop ? before.c_cflag | CSTOPB : before.c_cflag & ~CSTOPB;
        before.c_cflag = startOdd ? before.c_cflag | PARODD : before.c_cflag & ~PARODD;
        // Flow control, line editing and echo are switched on first, so finding them off
        // afterwards is the work of Openport.
        before.c_iflag |= IXON | IXOFF;
        before.c_lflag |= ICANON | ECHO;
        QCOMPARE(tcsetattr(peer.slaveFd(), TCSANOW, &before), 0);
        // tcsetattr reports success if it could make any of the changes asked for, so the starting
        // state is read back before anything is built on it.
        termios check{};
        QCOMPARE(tcgetattr(peer.slaveFd(), &check), 0);
        QCOMPARE(bool(check.c_cflag & CSTOPB), startTwoStop);
        QCOMPARE(bool(check.c_cflag & PARODD), startOdd);

        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        PortSettings s;
        s.speed = speedItem;
        s.stopBits = stopItem;
        s.parity = parityItem;
        QCOMPARE(Openport(s), false);
        QVERIFY(errors.isEmpty());

        termios now{};
        // The settings belong to the terminal and not to a descriptor, so the peer's own
        // descriptor shows what Openport set through another one.
        QCOMPARE(tcgetattr(peer.slaveFd(), &now), 0);
        QCOMPARE(cfgetospeed(&now), speed);
        QCOMPARE(cfgetispeed(&now), speed);
        QCOMPARE(bool(now.c_cflag & CSTOPB), twoStopBits);
        QCOMPARE(bool(now.c_cflag & PARODD), odd);
        QCOMPARE(now.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(now.c_cflag & CRTSCTS, tcflag_t(0));
        QCOMPARE(now.c_iflag & (IXON | IXOFF), tcflag_t(0));
        QCOMPARE(now.c_lflag & (ICANON | ECHO), tcflag_t(0));
    }

    void parityBits_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<tcflag_t>("start");
        QTest::addColumn<tcflag_t>("expected");

        QTest::newRow("none") << 0 << tcflag_t(PARENB | PARODD) << tcflag_t(0);
        QTest::newRow("odd") << 1 << tcflag_t(0) << tcflag_t(PARENB | PARODD);
        QTest::newRow("even") << 2 << tcflag_t(PARODD) << tcflag_t(PARENB);
        // Without a selection both bits stay as they were: the odd bit survives and parity is not
        // switched on.
        QTest::newRow("no selection") << -1 << tcflag_t(PARODD) << tcflag_t(PARODD);
    }

    void parityBits()
    {
        QFETCH(int, item);
        QFETCH(tcflag_t, start);
        QFETCH(tcflag_t, expected);
        // Only a record in memory is changed, so the enable bit that a pseudo-terminal would clear
        // can be checked.
        termios tio{};
        tio.c_cflag = start;
        applyParity(tio, item);
        QCOMPARE(tio.c_cflag & (PARENB | PARODD), expected);
    }
};

QTEST_GUILESS_MAIN(TestPort)
#include "tst_port.moc"
