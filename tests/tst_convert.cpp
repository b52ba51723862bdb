// Numbers typed and shown in the user's format, and the default error report
// of a handler whose number text does not convert.
#include "convert.h"
#include "seams.h"

#include <QLocale>
#include <QtTest>

// Checks number conversion in both directions, with expected decimals written with a point and
// passed through local(), so the same checks hold under either locale. Bad input must raise
// ConversionError; the tests catch it directly, or let guarded() catch it and read the text it
// hands to the conversionError hook.
class TestConvert : public QObject
{
    Q_OBJECT

    // Writes a decimal text with the separator of the locale under test.
    static QString local(QString text)
    {
        // Replaces every point, so the text may hold a decimal point but no grouping points: under
        // a decimal-comma locale "1234.5" becomes "1234,5".
        return text.replace(u'.', QLocale::system().decimalPoint());
    }

private slots:
    // Qt Test runs this after each test function, failed ones included, so a hook that captures a
    // test's local variables is not left in place for the next test.
    void cleanup() { seams::resetHooks(); }

    // CTest runs every test under a decimal-comma and a decimal-point locale; a
    // locale missing from the machine would silently give "C" and a point in both.
    void localeUnderTestIsInEffect()
    {
        const QByteArray expected = qgetenv("BGK_EXPECT_DECIMAL");
        // An unset variable also reads as empty, so a run by hand skips here instead of failing.
        if (expected.isEmpty())
            QSKIP("run outside CTest: no locale expected");
        QCOMPARE(QString(QLocale::system().decimalPoint()), QString::fromUtf8(expected));
    }

    // Qt Test pairs this table with wholeNumbers() by the _data suffix. In rows where ok is false,
    // value is only a filler and is not compared.
    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("1") << "1" << true << 1;
        QTest::newRow("leading zeros") << "007" << true << 7;
        QTest::newRow("248") << "248" << true << 248;
        QTest::newRow("negative") << "-5" << true << -5;
        QTest::newRow("leading blank") << " 12" << true << 12;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("letter") << "1a" << false << 0;
        // Blanks are not treated alike: " 12" converts to 12, but "12 " is refused.
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("decimal") << "1.5" << false << 0;
        // Beyond the range of a 32-bit int, whose maximum is 2147483647; it must be refused, not
        // wrapped or clamped.
        QTest::newRow("too large") << "99999999999" << false << 0;
    }

    void wholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        if (ok) {
            QCOMPARE(StrToInt(text), value);
        } else {
            try {
                StrToInt(text);
                // Reached only if StrToInt returns without throwing.
                QFAIL("converted a text that is not a whole number");
            } catch (const ConversionError& e) {
                QCOMPARE(e.message(),
                         QStringLiteral("'%1' is not a valid integer value").arg(text));
            }
        }
    }

    void decimalsInTheUsersFormat()
    {
        QCOMPARE(StrToFloat(local("2.2")), 2.2);
        QCOMPARE(StrToFloat(local("12.345")), 12.345);
        QCOMPARE(StrToFloat("25"), 25.0);
        QCOMPARE(FloatToStr(2.2), local("2.2"));
        QCOMPARE(FloatToStr(25.0), QStringLiteral("25"));
        // No grouping separator may appear in the thousands.
        QCOMPARE(FloatToStr(1234.5), local("1234.5"));
        QCOMPARE(FloatToStr(655.35), local("655.35"));
        QCOMPARE(FloatToStrF2(4.4), local("4.40"));
        QCOMPARE(FloatToStrF2(1234.0), local("1234.00"));
        // The other separator is not the user's: refused, not misread.
        const QString other = QLocale::system().decimalPoint() == u',' ? "2.2" : "2,2";
        QVERIFY_THROWS_EXCEPTION(ConversionError, StrToFloat(other));
        QVERIFY_THROWS_EXCEPTION(ConversionError, StrToFloat(""));
        QVERIFY_THROWS_EXCEPTION(ConversionError, divide(1.0, 0.0));
        QCOMPARE(divide(440.0, 1000.0), 0.44);
    }

    void guardedEndsTheHandlerWithTheReport()
    {
        QStringList reports;
        seams::hooks().conversionError = [&](const QString& text) { reports << text; };
        QStringList steps;

        guarded([&] {
            steps << "before";
            StrToInt("12x");
            steps << "after";
        });
        QCOMPARE(steps, QStringList{"before"});
        QCOMPARE(reports, QStringList{"'12x' is not a valid integer value"});

        guarded([&] { steps << QString::number(StrToInt("3")); });
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(steps, (QStringList{"before", "3"}));
        // Still the one report from "12x": a handler that succeeds adds none.
        QCOMPARE(reports.size(), 1);

        guarded([] { divide(1, 0); });
        QCOMPARE(reports.last(), QStringLiteral("Floating point division by zero"));
    }
};

QTEST_GUILESS_MAIN(TestConvert)
#include "tst_convert.moc"
