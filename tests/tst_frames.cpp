// Request frames and the Modbus checksum.
#include "func.h"

#include <QtTest>

class TestFrames : public QObject
{
    Q_OBJECT

private slots:
    void checkValue()
    {
        const auto* text = reinterpret_cast<const std::uint8_t*>("123456789");
        QCOMPARE(CRC16(0, 8, text), std::uint16_t(0x4B37));
        // A range inside a larger array covers only its own bytes.
        const auto* padded = reinterpret_cast<const std::uint8_t*>("xx123456789yy");
        QCOMPARE(CRC16(2, 10, padded), std::uint16_t(0x4B37));
    }

    void emptyRange()
    {
        const std::uint8_t data[] = {1, 2, 3};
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

        std::fill(std::begin(bufT), std::end(bufT), 0xEE);
        Formin(std::uint8_t(address), std::uint8_t(function), 0, std::uint8_t(reg),
               std::uint8_t(hi), std::uint8_t(lo));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bufT), 8), frame);
        // Bytes past the frame are not touched.
        QCOMPARE(bufT[8], std::uint8_t(0xEE));
    }
};

QTEST_GUILESS_MAIN(TestFrames)
#include "tst_frames.moc"
