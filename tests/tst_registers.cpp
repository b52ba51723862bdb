// The register map: model decision, interface word, code tables, and the
// shared exchanges over a scripted pseudo-terminal line.
#include "exchange.h"
#include "func.h"
#include "ptypeer.h"
#include "registers.h"
#include "seams.h"

#include <QtTest>

#include <algorithm>

Q_DECLARE_METATYPE(Model)

class TestRegisters : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        ClosePort();
        qunsetenv("BGK_COM4");
        seams::resetHooks();
    }

    void identification_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Model>("model");

        // Registers 1..6 in bytes 3..14.
        QTest::newRow("740") << QByteArray::fromHex("01030c000000000000000012 34046a0000")
                             << Model::M740;
        QTest::newRow("760") << QByteArray::fromHex("01030c048812340000000000 0000000000")
                             << Model::M760;
        QTest::newRow("both codes: 740 wins")
            << QByteArray::fromHex("01030c048800000000000000 00046a0000") << Model::M740;
        QTest::newRow("046B and 0488 is a 760")
            << QByteArray::fromHex("01030c048800000000000000 00046b0000") << Model::M760;
        QTest::newRow("0489 is nothing")
            << QByteArray::fromHex("01030c048900000000000000 00046b0000") << Model::None;
        QTest::newRow("no reply") << QByteArray(17, '\0') << Model::None;
        QTest::newRow("codes in the wrong registers")
            << QByteArray::fromHex("01030c046a00000000000000 0004880000") << Model::None;
    }

    void identification()
    {
        QFETCH(QByteArray, reply);
        QFETCH(Model, model);
        QCOMPARE(reply.size(), 17);
        QCOMPARE(identifyModel(reinterpret_cast<const std::uint8_t*>(reply.constData())), model);
    }

    void interfaceWord_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("speed");
        QTest::newRow("1, even, 9600") << 0x0164 << 1 << 6 << 4;
        QTest::newRow("247, none, 57600") << 0xF747 << 247 << 4 << 7;
        QTest::newRow("17, odd, 1200") << 0x1151 << 17 << 5 << 1;
    }

    void interfaceWord()
    {
        QFETCH(int, word);
        QFETCH(int, address);
        QFETCH(int, parity);
        QFETCH(int, speed);
        const InterfaceWord w = splitInterfaceWord(std::uint8_t(word >> 8), std::uint8_t(word));
        QCOMPARE(int(w.address), address);
        QCOMPARE(int(w.parityCode), parity);
        QCOMPARE(int(w.speedCode), speed);
        QCOMPARE(int(joinInterfaceWord(w)), word);
    }

    void codeTables()
    {
        // Speed codes 1..7 are the speed list's items 0..6; none is 115200.
        for (int code = 1; code <= 7; ++code) {
            QCOMPARE(speedItemForCode(code), code - 1);
            QCOMPARE(speedCodeForItem(code - 1), code);
            QCOMPARE(speedCodeForBaud(baudForSpeedCode(code)), code);
        }
        QCOMPARE(baudForSpeedCode(4), 9600);
        QCOMPARE(speedCodeForItem(7), 0);
        QCOMPARE(speedCodeForBaud(115200), 0);
        QCOMPARE(speedItemForCode(0), -1);
        QCOMPARE(speedItemForCode(8), -1);
        // Parity codes 4, 5, 6 are none, odd, even.
        QCOMPARE(parityItemForCode(6), 2);
        QCOMPARE(parityCodeForItem(0), 4);
        QCOMPARE(parityItemForCode(3), -1);
        QCOMPARE(parityItemForCode(7), -1);
        QCOMPARE(parityCodeForItem(3), 0);
        QCOMPARE(modbus::readReplyLength(6), 17u);
        QCOMPARE(ident::ReplyLength, 17u);
    }

    void exchangesOnTheLine()
    {
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        peer.script({{QByteArray::fromHex("0103060190000a0014c0b4"), 0},
                     {QByteArray::fromHex("01060002BBBB1A89"), 0},
                     {QByteArray::fromHex("0106000200FB6989"), 0},
                     {QByteArray::fromHex("01060002BBBB0089"), 0}});

        QCOMPARE(readRegisters(1, m740::MagCal, 3), false);
        QCOMPARE(replyRegister(0), std::uint16_t(400));
        QCOMPARE(replyRegister(1), std::uint16_t(10));
        QCOMPARE(replyRegister(2), std::uint16_t(20));

        QCOMPARE(writeRegister(1, m740::ConcWord, m740::ZeroCalibration), false);
        QVERIFY(answered());
        QVERIFY(echoChecksumHighMatches());
        QVERIFY(echoChecksumMatches());

        // A valid frame for the same register with another value, whose
        // checksum has the same high byte: it is no echo, so no reply at all,
        // and the byte comparisons see only zeros.
        QCOMPARE(writeRegister(1, m740::ConcWord, m740::ZeroCalibration), false);
        QVERIFY(!answered());
        QVERIFY(std::all_of(std::begin(bufR), std::end(bufR), [](std::uint8_t b) { return b == 0; }));
        QVERIFY(!echoChecksumMatches());
        QVERIFY(!echoChecksumHighMatches());

        // An echo whose own checksum is wrong is no echo at all.
        QCOMPARE(writeRegister(1, m740::ConcWord, m740::ZeroCalibration), false);
        QVERIFY(!echoChecksumMatches());
        QVERIFY(!echoChecksumHighMatches());

        const QList<QByteArray> sent = peer.requests();
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent[0], QByteArray::fromHex("010300070003B40A"));
        QCOMPARE(sent[1], QByteArray::fromHex("01060002BBBB1A89"));
    }

    void missingEchoIsNoMatch()
    {
        PtyPeer peer;
        qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
        QCOMPARE(Openport(PortSettings{}), false);
        // Span 0.24 %vol to register 2 has the checksum 0x0028: its high
        // byte is 0, so the zeros of a reply that never came must not be
        // taken for a matching echo.
        QCOMPARE(writeRegister(1, m740::ConcWord, 24), false);
        QCOMPARE(bufT[7], std::uint8_t(0));
        QCOMPARE(receivedCount, 0u);
        QVERIFY(!echoChecksumHighMatches());
        QVERIFY(!echoChecksumMatches());
    }

    // What waits for the line runs once it is free, in the order asked,
    // from the event loop and not from inside the release; nothing is
    // dropped, also when the line is taken again before the run.
    void whenFreeWaitsForTheLine()
    {
        QStringList ran;
        BusyScope::whenFree([&ran] { ran << "free at once"; });
        QCOMPARE(ran, QStringList{"free at once"});

        ran.clear();
        {
            BusyScope holder;
            BusyScope::whenFree([&ran] { ran << "first"; });
            BusyScope::whenFree([&ran] {
                // It finds the line free, and may take it itself.
                BusyScope own;
                ran << (own ? "second, line taken" : "second, line busy");
            });
            QCoreApplication::processEvents();
            QVERIFY(ran.isEmpty());
        }
        QVERIFY(!BusyScope::busy());
        QVERIFY2(ran.isEmpty(), "ran inside the release");
        // Taken again before the posted run: the run leaves them waiting.
        QVERIFY(BusyScope::tryAcquire());
        QCoreApplication::processEvents();
        QVERIFY(ran.isEmpty());
        // Asked while others wait: behind them.
        BusyScope::whenFree([&ran] { ran << "third"; });
        BusyScope::release();
        QTRY_COMPARE(ran, (QStringList{"first", "second, line taken", "third"}));
        QVERIFY(!BusyScope::busy());
    }

    void busyScopeRefusesANestedHandler()
    {
        QList<QString> order;
        {
            BusyScope outer;
            QVERIFY(bool(outer));
            QVERIFY(BusyScope::busy());
            {
                BusyScope nested;
                QVERIFY(!nested);
            }
            // The nested scope must not release the outer one.
            QVERIFY(BusyScope::busy());
        }
        QVERIFY(!BusyScope::busy());
        QVERIFY(BusyScope::tryAcquire());
        QVERIFY(!BusyScope::tryAcquire());
        BusyScope::release();
        QVERIFY(!BusyScope::busy());
    }
};

QTEST_GUILESS_MAIN(TestRegisters)
#include "tst_registers.moc"
