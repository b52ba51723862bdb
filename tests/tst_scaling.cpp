// Register values from typed quantities: x100 and per-mille of the range,
// rounding of exact halves, and values no register can hold.
#include "convert.h"
#include "scaling.h"

#include <QtTest>

// Checks the conversions between typed quantities and 16-bit register words in both directions. Qt
// Test runs each slot once per row of the table its _data partner fills, so a new case needs only
// a new row. The two word tables use -1 for a value that must give an empty optional, while a zero
// range must throw instead. The way back is compared as displayed text, not as a raw double.
class TestScaling : public QObject
{
    Q_OBJECT

private slots:
    void hundredths_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("word"); // -1: refused

        QTest::newRow("12.5") << 12.5 << 1250;
        QTest::newRow("0.125 half to even") << 0.125 << 12;
        QTest::newRow("0.375 half to even") << 0.375 << 38;
        QTest::newRow("12.345 product 1234.5") << 12.345 << 1234;
        QTest::newRow("0.05") << 0.05 << 5;
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("655.35 largest") << 655.35 << 65535;
        QTest::newRow("655.354 rounds down to the largest") << 655.354 << 65535;
        // The limit applies after rounding: 65535.5 goes to the even 65536, one past the largest
        // word, while 65535.4 above still fits.
        QTest::newRow("655.355 would wrap") << 655.355 << -1;
        QTest::newRow("655.36 would wrap to 0") << 655.36 << -1;
        QTest::newRow("999999") << 999999.0 << -1;
        QTest::newRow("-0.01 would wrap to 65535") << -0.01 << -1;
        // The product -0.4 rounds to zero before the sign matters, so a small negative input is
        // accepted.
        QTest::newRow("-0.004 rounds to 0") << -0.004 << 0;
    }
    void hundredths()
    {
        QFETCH(double, value);
        QFETCH(int, word);
        const auto w = hundredthsWord(value);
        // Zero is a valid word, so only a negative expectation means refused; refused rows then
        // skip the value comparison.
        QCOMPARE(w.has_value(), word >= 0);
        if (w)
            QCOMPARE(int(*w), word);
    }

    void perMille_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("word"); // -1: refused

        QTest::newRow("0.88 at 4.4") << 0.88 << 4.4 << 200;
        QTest::newRow("2.2 at 4.4") << 2.2 << 4.4 << 500;
        QTest::newRow("2.5 at 4.4") << 2.5 << 4.4 << 568;
        // The range is no upper limit: 5 / 4.4 * 1000 is 1136.36, stored as 1136. Only the
        // register's size refuses a value.
        QTest::newRow("5 at 4.4, above the range") << 5.0 << 4.4 << 1136;
        QTest::newRow("the range itself") << 4.4 << 4.4 << 1000;
        QTest::newRow("half to even down") << 0.0125 << 1.0 << 12;
        QTest::newRow("half to even up") << 0.0135 << 1.0 << 14;
        QTest::newRow("65.535 times the range") << 6.5535 << 0.1 << 65535;
        QTest::newRow("65.536 times the range") << 6.5536 << 0.1 << -1;
        QTest::newRow("negative") << -1.0 << 4.4 << -1;
    }
    void perMille()
    {
        QFETCH(double, value);
        QFETCH(double, range);
        QFETCH(int, word);
        const auto w = perMilleWord(value, range);
        QCOMPARE(w.has_value(), word >= 0);
        if (w)
            QCOMPARE(int(*w), word);
    }

    void perMilleAtRangeZeroIsADivisionByZero()
    {
        QVERIFY_THROWS_EXCEPTION(ConversionError, perMilleWord(1.0, 0.0));
        // Zero over zero must throw too, not pass as a zero word.
        QVERIFY_THROWS_EXCEPTION(ConversionError, perMilleWord(0.0, 0.0));
    }

    void perMilleBack_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<double>("range");
        QTest::addColumn<QString>("shown"); // two decimals, '.' for the table

        QTest::newRow("200 at 4.4") << 200 << 4.4 << "0.88";
        QTest::newRow("400 at 4.4") << 400 << 4.4 << "1.76";
        QTest::newRow("500 at 4.4") << 500 << 4.4 << "2.20";
        QTest::newRow("1000 at 4.4") << 1000 << 4.4 << "4.40";
        // Unlike the forward conversion, a zero range is harmless here, since the word is
        // multiplied by it: 500 * 0 / 1000.
        QTest::newRow("anything at range 0") << 500 << 0.0 << "0.00";
        QTest::newRow("largest") << 65535 << 655.35 << "42948.36";
    }
    void perMilleBack()
    {
        QFETCH(int, word);
        QFETCH(double, range);
        QFETCH(QString, shown);
        const QString sep = QLocale::system().decimalPoint();
        // The formatted text is expected to carry the system locale's decimal separator, so the
        // table's point is swapped for it before comparing.
        QCOMPARE(FloatToStrF2(perMilleValue(std::uint16_t(word), range)),
                 QString(shown).replace(u'.', sep));
    }
};

QTEST_GUILESS_MAIN(TestScaling)
#include "tst_scaling.moc"
