// What bgk prints: the aligned table, CSV and JSON of the same records.
#include "output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

QString sep() { return QString::fromLatin1(qgetenv("BGK_EXPECT_DECIMAL")); }

QList<Record> records()
{
    return {{textCell("port", "/dev/ttyUSB0"), intCell("address", 2), numberCell("limit1", 0.44),
             boolCell("confirmed", true)},
            {textCell("port", "/dev/ttyUSB10"), intCell("address", 117), numberCell("limit1", 0.8800000000000001, true),
             noneCell("confirmed")}};
}

} // namespace

class TestOutput : public QObject
{
    Q_OBJECT

private slots:
    void tableAlignsColumns()
    {
        QString expected("port           address  limit1  confirmed\n"
                         "/dev/ttyUSB0         2    0.44  yes\n"
                         "/dev/ttyUSB10      117    0.88  -\n");
        expected.replace(u'.', sep());
        QCOMPARE(renderTable(records()), expected);
    }

    void csvQuotesWhatNeedsIt()
    {
        const QString s = sep();
        const QString number = s == "," ? "\"0,44\"" : "0.44";
        const QString two = s == "," ? "\"0,88\"" : "0.88";
        QCOMPARE(renderCsv(records()), QString("port,address,limit1,confirmed\n"
                                               "/dev/ttyUSB0,2,%1,yes\n"
                                               "/dev/ttyUSB10,117,%2,\n")
                                           .arg(number, two));
        QCOMPARE(renderCsv({{textCell("reason", "a \"b\", c")}}), QString("reason\n\"a \"\"b\"\", c\"\n"));
    }

    void jsonCarriesNumbersAndNulls()
    {
        const QString text = renderJson("write", 1, {"bgk: x"}, "writes", records());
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
        // The general format's 15 digits: 0.88, not 0.8800000000000001.
        QVERIFY(text.contains("\"limit1\": 0.88\n") || text.contains("\"limit1\": 0.88,"));
        QVERIFY(list[1].toObject().value("confirmed").isNull());
    }

    void columnsInTheOrderOfFirstUse()
    {
        QCOMPARE(columnsOf({{intCell("a", 1)}, {intCell("b", 2), intCell("a", 3)}}), (QStringList{"a", "b"}));
        QCOMPARE(renderTable({}), QString("\n"));
    }
};

QTEST_GUILESS_MAIN(TestOutput)
#include "tst_output.moc"
