// Conversions between numbers and register bytes.
#include "func.h"

#include <QtTest>

// Pins down how numbers turn into register bytes and how bytes turn back into numbers and text, by
// calling the func.h conversions with fixed inputs. Slots ending in _data fill a table, and Qt
// Test runs the slot of the same name once per row, which fetches its columns by name. The slots
// share no state, so one can be run alone.
class TestEncodings : public QObject
{
    Q_OBJECT

private slots:
    void scaledByHundred_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");

        QTest::newRow("25") << 25.0 << 0x09 << 0xC4;
        QTest::newRow("4") << 4.0 << 0x01 << 0x90;
        QTest::newRow("0.05") << 0.05 << 0x00 << 0x05;
        // 0.125 times 100 is 12.5, a tie between 12 and 13; the even 12 wins, giving 0x0C. In the
        // next row 37.5 goes up to 38, 0x26, so neither truncation nor rounding ties upward passes
        // both.
        QTest::newRow("0.125 half to even, down") << 0.125 << 0x00 << 0x0C;
        QTest::newRow("0.375 half to even, up") << 0.375 << 0x00 << 0x26;
        QTest::newRow("12.345") << 12.345 << 0x04 << 0xD2;
        QTest::newRow("655.35 top") << 655.35 << 0xFF << 0xFF;
        // Just the low 16 bits are kept: 65536 becomes 0, and -1 in the next row becomes 0xFFFF.
        // The conversion does not clamp, so a caller has to check the range 0 to 655.35 itself.
        QTest::newRow("655.36 wraps") << 655.36 << 0x00 << 0x00;
        QTest::newRow("-0.01 wraps") << -0.01 << 0xFF << 0xFF;
        QTest::newRow("2.2") << 2.2 << 0x00 << 0xDC;
        QTest::newRow("0") << 0.0 << 0x00 << 0x00;
    }

    void scaledByHundred()
    {
        QFETCH(double, value);
        QFETCH(int, high);
        QFETCH(int, low);
        QCOMPARE(int(FloatToByte1(value)), high);
        QCOMPARE(int(FloatToByte2(value)), low);
        QCOMPARE(int(floatToWord(value)), high * 256 + low);
    }

    void twoBytes_data()
    {
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("word");
        QTest::newRow("ffff") << 0xFF << 0xFF << 65535;
        QTest::newRow("0001") << 0x00 << 0x01 << 1;
        QTest::newRow("0100") << 0x01 << 0x00 << 256;
        QTest::newRow("09c4") << 0x09 << 0xC4 << 2500;
    }

    void twoBytes()
    {
        QFETCH(int, high);
        QFETCH(int, low);
        QFETCH(int, word);
        QCOMPARE(TwoByteToInt(std::uint8_t(high), std::uint8_t(low)), word);
    }

    void halfBytes()
    {
        QCOMPARE(int(byteToHalfByte1(0x57)), 5);
        QCOMPARE(int(byteToHalfByte2(0x57)), 7);
        QCOMPARE(int(byteToHalfByte1(0x64)), 6);
        QCOMPARE(int(byteToHalfByte2(0x64)), 4);
        QCOMPARE(int(byteToHalfByte1(0xF0)), 15);
        QCOMPARE(int(byteToHalfByte2(0xF0)), 0);
    }

    void hexText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("0A") << "0A" << 10;
        QTest::newRow("lower case") << "ff" << 255;
        // All 32 bits are accepted and taken as a signed int, so numbers from 80000000 up come out
        // negative.
        QTest::newRow("FFFFFFFF") << "FFFFFFFF" << -1;
        QTest::newRow("80000000") << "80000000" << int(0x80000000u);
        QTest::newRow("model 740 number") << "046A1234" << 74060340;
        QTest::newRow("blanks and controls around") << " \t0A\r\n" << 10;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("only blanks") << "   " << 0;
        // Text that cannot be read gives 0, the same as a real zero, so the result alone does not
        // tell them apart.
        QTest::newRow("not hex") << "0G" << 0;
        QTest::newRow("blank inside") << "0 A" << 0;
        QTest::newRow("more than 32 bits") << "100000000" << 0;
    }

    void hexText()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(HexToInt(text), value);
    }

    void serialNumber_data()
    {
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::addColumn<QString>("text");
        // The first word is the high half: 0x046A is 1130, 1130 * 65536 = 74055680, and adding
        // 0x1234 = 4660 makes 74060340.
        QTest::newRow("740 example") << 0x046A << 0x1234 << "LV74060340";
        QTest::newRow("740 first") << 0x046A << 0x0000 << "LV74055680";
        QTest::newRow("740 last") << 0x046A << 0xFFFF << "LV74121215";
        QTest::newRow("760 first") << 0x0488 << 0x0000 << "LV76021760";
        QTest::newRow("760 last") << 0x0488 << 0xFFFF << "LV76087295";
        QTest::newRow("zero") << 0 << 0 << "LV0";
        QTest::newRow("top bit set") << 0xFFFF << 0xFFFF << "LV-1";
    }

    void serialNumber()
    {
        QFETCH(int, high);
        QFETCH(int, low);
        QFETCH(QString, text);
        QCOMPARE(serialNumberText(std::uint16_t(high), std::uint16_t(low)), text);
    }
};

QTEST_GUILESS_MAIN(TestEncodings)
#include "tst_encodings.moc"
