// What bgk prints: the aligned table, CSV, JSON and JSON lines of the same
// records, under the fixed columns of a command.
#include "output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

QString sep() { return QString::fromLatin1(qgetenv("BGK_EXPECT_DECIMAL")); }

const QStringList kColumns{"port", "address", "limit1", "confirmed"};

// The second record lacks a cell of the columns, as one that could not be
// read does; 114 per mille of 4.4 %vol is 0.5016 %vol, shown with two
// decimals in the table.
QList<Record> records()
{
    return {{textCell("port", "/dev/ttyUSB0"), intCell("address", 2), numberCell("limit1", 0.44),
             boolCell("confirmed", true)},
            {textCell("port", "/dev/ttyUSB10"), intCell("address", 117), numberCell("limit1", 0.5016, true)}};
}

} // namespace

class TestOutput : public QObject
{
    Q_OBJECT

private slots:
    void tableLinesUpUnderFixedWidths()
    {
        const QList<int> widths = tableWidths(kColumns, 13);
        QString expected("port           address  limit1  confirmed\n"
                         "/dev/ttyUSB0         2    0.44  yes\n"
                         "/dev/ttyUSB10      117    0.50  -\n");
        expected.replace(u'.', sep());
        // Each line on its own, as the records come: the same columns.
        QString table = tableHeading(kColumns, widths);
        for (const Record& r : records())
            table += tableRow(r, kColumns, widths);
        QCOMPARE(table, expected);
    }

    // CSV carries the register's value in the C locale at full precision,
    // whatever the locale; what was not read is an empty cell.
    void csvInTheCLocaleAtFullPrecision()
    {
        QString csv = csvHeading(kColumns);
        for (const Record& r : records())
            csv += csvRow(r, kColumns);
        QCOMPARE(csv, QString("port,address,limit1,confirmed\n"
                              "/dev/ttyUSB0,2,0.44,true\n"
                              "/dev/ttyUSB10,117,0.5016,\n"));
        QCOMPARE(csvRow({textCell("reason", "a \"b\", c")}, {"reason"}), QString("\"a \"\"b\"\", c\"\n"));
        // A heading even with nothing under it.
        QCOMPARE(csvHeading(kColumns), QString("port,address,limit1,confirmed\n"));
    }

    void jsonCarriesNumbersAndNulls()
    {
        const QString text = renderJson("write", 1, {"bgk: x"}, "writes", kColumns, records());
        QJsonParseError error{};
        const QJsonObject top = QJsonDocument::fromJson(text.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(top.value("command").toString(), QString("write"));
        QCOMPARE(top.value("status").toInt(), 1);
        QCOMPARE(top.value("reasons").toArray().at(0).toString(), QString("bgk: x"));
        const QJsonArray list = top.value("writes").toArray();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].toObject().value("limit1").toDouble(), 0.44);
        QCOMPARE(list[0].toObject().value("confirmed").toBool(), true);
        QCOMPARE(list[1].toObject().value("limit1").toDouble(), 0.5016);
        // Every column, null for what the record lacks.
        QVERIFY(list[1].toObject().contains("confirmed"));
        QVERIFY(list[1].toObject().value("confirmed").isNull());
        // The general format's 15 digits: 0.88, not 0.8800000000000001.
        const QString json = renderJson("read", 0, {}, "detectors", {"limit1"},
                                        {{numberCell("limit1", 0.8800000000000001, true)}});
        QVERIFY2(json.contains("\"limit1\": 0.88\n"), qPrintable(json));
    }

    void jsonLinesOneObjectEach()
    {
        const QString line = jsonLine(records()[1], kColumns);
        QVERIFY(line.endsWith(u'\n'));
        QCOMPARE(line.count(u'\n'), 1);
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        QCOMPARE(o.keys().size(), kColumns.size());
        QCOMPARE(o.value("address").toInt(), 117);
        QVERIFY(o.value("confirmed").isNull());
    }
};

QTEST_GUILESS_MAIN(TestOutput)
#include "tst_output.moc"
