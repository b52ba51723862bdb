// Request frames and the Modbus checksum.
#include "func.h"

#include <QtTest>

// Checks three pieces of a Modbus exchange: the checksum, the building of a request and the test
// whether a reply answers it. Formin() leaves its frame in the global bufT, while
// replyFitsRequest() is given the request, a buffer and the number of bytes received. The tables
// hold whole frames as hex, so the expected checksums are fixed data and not computed by the code
// under test. No serial port is opened.
class TestFrames : public QObject
{
    Q_OBJECT

private slots:
    void checkValue()
    {
        const auto* text = reinterpret_cast<const std::uint8_t*>("123456789");
        // The first two arguments are the first and last index, both included: 0 to 8 is nine
        // bytes. 0x4B37 is the well-known Modbus check value for this text.
        QCOMPARE(CRC16(0, 8, text), std::uint16_t(0x4B37));
        // A range inside a larger array covers only its own bytes.
        const auto* padded = reinterpret_cast<const std::uint8_t*>("xx123456789yy");
        QCOMPARE(CRC16(2, 10, padded), std::uint16_t(0x4B37));
    }

    void emptyRange()
    {
        const std::uint8_t data[] = {1, 2, 3};
        // A last index below the first means no bytes, and the result is the checksum's starting
        // value.
        QCOMPARE(CRC16(2, 1, data), std::uint16_t(0xFFFF));
    }

    void frames_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("hi");
        QTest::addColumn<int>("lo");
        QTest::addColumn<QByteArray>("frame");

        // Columns hi and lo become bytes 4 and 5 of the frame: the register count for function 3,
        // here 6, or the value to write for function 6. The checksum follows, low byte first.
        QTest::newRow("identification, address 1")
            << 1 << 3 << 1 << 0 << 6 << QByteArray::fromHex("0103000100069408");
        QTest::newRow("identification, address 17")
            << 17 << 3 << 1 << 0 << 6 << QByteArray::fromHex("1103000100069698");
        QTest::newRow("register 0, address 1")
            << 1 << 3 << 0 << 0 << 1 << QByteArray::fromHex("010300000001840A");
        QTest::newRow("register 0, address 5")
            << 5 << 3 << 0 << 0 << 1 << QByteArray::fromHex("050300000001858E");
        QTest::newRow("register 0, address 247")
            << 247 << 3 << 0 << 0 << 1 << QByteArray::fromHex("F70300000001909C");
        QTest::newRow("three from register 7")
            << 1 << 3 << 7 << 0 << 3 << QByteArray::fromHex("010300070003B40A");
        QTest::newRow("write 2500 to register 4")
            << 1 << 6 << 4 << 0x09 << 0xC4 << QByteArray::fromHex("0106000409C4CFC8");
        QTest::newRow("interface word 0x0164")
            << 1 << 6 << 0 << 0x01 << 0x64 << QByteArray::fromHex("01060000016489B1");
        QTest::newRow("740 zero calibration")
            << 1 << 6 << 2 << 0xBB << 0xBB << QByteArray::fromHex("01060002BBBB1A89");
        QTest::newRow("760 zero calibration")
            << 1 << 6 << 6 << 0xAA << 0xAA << QByteArray::fromHex("01060006AAAA9714");
    }

    void frames()
    {
        QFETCH(int, address);
        QFETCH(int, function);
        QFETCH(int, reg);
        QFETCH(int, hi);
        QFETCH(int, lo);
        QFETCH(QByteArray, frame);

        // bufT outlives the row, so a frame left by the row before could pass for a new one. The
        // filler rules that out and also marks the ninth byte.
        std::fill(std::begin(bufT), std::end(bufT), 0xEE);
        Formin(std::uint8_t(address), std::uint8_t(function), 0, std::uint8_t(reg),
               std::uint8_t(hi), std::uint8_t(lo));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bufT), 8), frame);
        // Bytes past the frame are not touched.
        QCOMPARE(bufT[8], std::uint8_t(0xEE));
    }

    // Which replies answer which request. The request and reply are fixed
    // hex frames; a reply is given with exactly the bytes that came.
    void replyFits_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("fits");

        // A read of n registers is answered by 5 + 2n bytes: address, function, byte count 2n, the
        // data and two checksum bytes. That makes 7 bytes for readOne, 17 for ident and 11 for
        // readThree. A write is answered by its own 8 bytes.
        const QByteArray readOne = QByteArray::fromHex("010300000001840a");
        const QByteArray ident = QByteArray::fromHex("0103000100069408");
        const QByteArray readThree = QByteArray::fromHex("010300070003b40a");
        const QByteArray write = QByteArray::fromHex("0106000409c4cfc8");
        const auto row = [](const char* name, const QByteArray& request, const char* reply,
                            bool fits) {
            QTest::newRow(name) << request << QByteArray::fromHex(reply) << fits;
        };

        row("read 1: good", readOne, "0103020164b83f", true);
        row("read 1: checksum bytes both 0, not valid", readOne, "01030201640000", false);
        // A zero checksum can be the right one, so zeros there cannot serve as a sign that it is
        // absent. Together with the row above, this leaves the computed value to decide.
        row("read 1: valid reply with checksum 0000", readOne, "010302a1310000", true);
        row("read 1: checksum low byte wrong", readOne, "0103020164b93f", false);
        row("read 1: checksum high byte wrong", readOne, "0103020164b83e", false);
        row("read 1: a data byte changed", readOne, "0103020165b83f", false);
        row("read 1: another address", readOne, "0203020164fc3f", false);
        row("read 1: another function", readOne, "0104020164b94b", false);
        row("read 1: byte count 4", readOne, "0103040164583e", false);
        row("read 1: byte count 3, checksum valid", readOne, "010303000100441e", false);
        // The good reply ends in 3f, and the buffer behind the reply is filled with 3f. These six
        // bytes would look complete to code that ignored the length.
        row("read 1: one byte short", readOne, "0103020164b8", false);
        row("read 1: two bytes short", readOne, "0103020164", false);
        row("read 1: one byte long", readOne, "0103020164b83f00", false);
        row("read 1: nothing", readOne, "", false);
        // 0x83 is function 3 with the top bit set, the Modbus mark of an exception. Padded in the
        // next row, it has the 7 bytes of a good reply, so length alone must not decide.
        row("read 1: exception reply", readOne, "018302c0f1", false);
        row("read 1: exception reply padded to 7 bytes", readOne, "018302c0f10000", false);
        row("read 1: the identification reply", readOne, "01030c00000000000000001234046a5529",
            false);
        row("ident: good", ident, "01030c00000000000000001234046a5529", true);
        row("ident: both model codes", ident, "01030c04880000000000001234046a2744", true);
        // Has the right length, and 04 6a where the good identification carries it, but the
        // address, function and byte count are wrong.
        row("ident: 17 bytes with 04 6a at 13 and 14", ident, "5a17c300010203040506070809046a1122",
            false);
        row("ident: corrupted checksum", ident, "01030c00000000000000001234046a552a", false);
        // The checksum is valid here; the byte count of 6 instead of 12 is what rules the reply
        // out.
        row("ident: a reply to 3 registers", ident, "010306000100020003fd74", false);
        row("read 3: good", readThree, "010306000100020003fd74", true);
        row("write: whole echo", write, "0106000409c4cfc8", true);
        row("write: echo with a bad checksum", write, "0106000409c4cfc9", false);
        // Valid frames that differ from the request: none confirms it.
        row("write: another value, checksum valid", write, "0106000409c50e08", false);
        row("write: another register, checksum valid", write, "0106000509c49e08", false);
        row("write: another address, checksum valid", write, "0206000409c4cffb", false);
        row("write: function 03 with the same data, checksum valid", write, "0103000409c403c8",
            false);
        // The zero command of a model 740 and a valid frame for the same
        // register whose checksum ends in the same byte.
        row("zero command: whole echo", QByteArray::fromHex("01060002bbbb1a89"),
            "01060002bbbb1a89", true);
        // Both frames end in 89, so comparing just the last byte would take the value 0x00FB for a
        // confirmed 0xBBBB.
        row("zero command: another value, same last checksum byte",
            QByteArray::fromHex("01060002bbbb1a89"), "0106000200fb6989", false);
        row("write: echo one byte short", write, "0106000409c4cf", false);
        row("write: echo one byte long", write, "0106000409c4cfc800", false);
        row("write: exception reply", write, "018603", false);
        row("write: nothing", write, "", false);
    }

    void replyFits()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(bool, fits);
        // Bytes beyond the reply must not count, so the buffer behind it is
        // filled with what would complete a shorter reply.
        std::uint8_t buffer[256];
        std::fill(std::begin(buffer), std::end(buffer), 0x3f);
        std::copy(reply.begin(), reply.end(), buffer);
        QCOMPARE(replyFitsRequest(reinterpret_cast<const std::uint8_t*>(request.constData()),
                                  buffer, unsigned(reply.size())),
                 fits);
    }
};

QTEST_GUILESS_MAIN(TestFrames)
#include "tst_frames.moc"
