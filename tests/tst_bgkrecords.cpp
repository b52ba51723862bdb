// bgk gas, limits, settings, protocol and due, run as a user runs them on a
// journal that holds a recorded visit.
#include "books.h"
#include "programrun.h"
#include "recordedvisit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#ifndef BGK_PROGRAM
#error "BGK_PROGRAM must name the bgk program (see tests/CMakeLists.txt)"
#endif

namespace {

// What one run of the program left behind. runBgk fills all three fields; the -1 is a status that
// none of the expectations below uses, so an unfilled Run cannot pass for a finished one.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Runs the program once as a separate process and waits for its end through finishedRun. Two runs
// given the same journalPath share what the first one stored in that journal, which is how the
// longer tests build up their state. Standard output is decoded as UTF-8, since component and
// technician names are Cyrillic.
Run runBgk(const QString& journalPath, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The journal's own directory is handed over here, so runs on different journals do not share
    // it.
    keepOutOfHome(env, QFileInfo(journalPath).absolutePath());
    pinMessages(env, "en_US.UTF-8");
    // Set after the two helpers have worked on the environment, so that this path is the one that
    // reaches the program.
    env.insert("BGK_JOURNAL", journalPath);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(BGK_PROGRAM), args);
    const ProgramRun r = finishedRun(p);
    return {r.status, QString::fromUtf8(r.out), r.err};
}

} // namespace

// Drives the program through its command line and checks the exit status, the output and the error
// text. In these tests 2 means the arguments were refused, 1 that a protocol could not be made or
// a detector is overdue, and 0 success. Where a journal needs history, the tests write it through
// journal::Store first and then run the program on the same file.
class TestBgkRecords : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Grows through the whole run and is not reset between tests or data rows, so a journal path
    // does not come up twice.
    int journals = 0;

    // Gives j0/journal.sqlite, then j1/journal.sqlite and so on, inside the temporary directory.
    // Just the directory is created; the journal file does not exist yet when the path is
    // returned.
    QString freshJournal()
    {
        const QString path = dir.filePath(QStringLiteral("j%1/journal.sqlite").arg(journals++));
        QDir().mkpath(QFileInfo(path).absolutePath());
        return path;
    }

private slots:
    void refusesBadInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        // Complete except for --conc, so a row built on it fails for the one thing that row
        // changes.
        const QStringList gas{"gas", "add", "--passport", "P-1", "--cylinder", "C-1", "--component", "метан",
                              "--uncertainty", "0,02", "--expires", "2030-01-01"};
        QTest::newRow("no action") << QStringList{"gas"} << 2 << "bgk: an action is needed";
        QTest::newRow("conc missing") << gas << 2 << "bgk: --conc is needed";
        // A comma is a valid decimal separator here, as 0,02 in the shared arguments shows; it is
        // the second comma that spoils the number.
        QTest::newRow("conc not a number") << (gas + QStringList{"--conc", "2,0,1"}) << 2
                                           << "bgk: --conc: a concentration 0..100 %vol";
        // replaceInStrings changes the list it is called on, hence the copy of the constant gas.
        // The concentration is added so that the date is the one thing left to refuse.
        QTest::newRow("a bad date") << (QStringList(gas).replaceInStrings("2030-01-01", "01.01.2030")
                                        + QStringList{"--conc", "2"})
                                    << 2 << "bgk: --expires: a date YYYY-MM-DD";
        QTest::newRow("lel on a 740") << QStringList{"limits", "set", "--model", "740", "--range", "0-5",
                                                     "--absolute", "5", "--unit", "lel"}
                                      << 2 << "bgk: --unit: vol, or lel for a model 760";
        QTest::newRow("both kinds") << QStringList{"limits", "set", "--model", "740", "--range", "0-5",
                                                   "--absolute", "0.2", "--unit", "vol", "--relative", "10"}
                                    << 2 << "bgk: give --absolute with --unit, or --relative";
        QTest::newRow("a range backwards") << QStringList{"limits", "set", "--model", "760", "--range", "5-1",
                                                          "--relative", "10"}
                                           << 2 << "bgk: --range: FROM-TO in %vol, FROM below TO";
        QTest::newRow("an unknown setting") << QStringList{"settings", "set", "colour", "red"} << 2
                                            << "bgk: Unknown setting 'colour': organisation or interval-months";
        // The fresh journal does not know LV1 either, yet the message expected is about --gas: the
        // arguments are checked before the detector is looked up.
        QTest::newRow("no gas") << QStringList{"protocol", "make", "--serial", "LV1"} << 2
                                << "bgk: --gas is needed: the cylinders applied";
        QTest::newRow("a bad within") << QStringList{"due", "--within", "soon"} << 2 << "bgk: --within: days, 0..3660";
    }
    void refusesBadInput()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, said);
        const Run r = runBgk(freshJournal(), args);
        QCOMPARE(r.status, status);
        // Just the first line of the error text is compared, so whatever follows it may change
        // without breaking these rows.
        QCOMPARE(r.err.split('\n').first(), said);
        QVERIFY(r.out.isEmpty());
    }

    // A day on site: cylinders and limits set from the command line, the
    // protocol made from the recorded visit, an expired cylinder refused.
    void protocolFromARecordedVisit()
    {
        const QString path = freshJournal();
        // An hour back, so that the visit starts before the program is run on it.
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
        {
            journal::Location loc;
            loc.path = path;
            // The store lives in this block and is gone before the first runBgk, so the test does
            // not hold the journal open while the program works on it.
            journal::Store store(loc);
            QVERIFY2(store.open(), qPrintable(store.error()));
            QVERIFY(store.append(visitEvents("LV1001", start)));
        }
        const QDate today = QDate::currentDate();
        // Shared by the two cylinders that must be usable: they expire a year from today, whatever
        // day the test runs.
        const QStringList ok{"--uncertainty", "0,02", "--expires", today.addYears(1).toString(Qt::ISODate)};
        QCOMPARE(runBgk(path, QStringList{"gas", "add", "--passport", "Z-1", "--cylinder", "10", "--component",
                                          "азот", "--conc", "0", "--zero"} + ok).status, 0);
        QCOMPARE(runBgk(path, QStringList{"gas", "add", "--passport", "M-2", "--cylinder", "11", "--component",
                                          "метан", "--conc", "2,00"} + ok).status, 0);
        // Expired yesterday, yet adding it succeeds. The expiry date counts when a protocol is to
        // use the cylinder, further down. The numbers are written with a dot here and with a comma
        // above; both forms must be taken.
        QCOMPARE(runBgk(path, {"gas", "add", "--passport", "M-old", "--cylinder", "12", "--component", "метан",
                               "--conc", "2.0", "--uncertainty", "0.02", "--expires",
                               today.addDays(-1).toString(Qt::ISODate)}).status, 0);
        // This limit decides foundWithin below: 2.31 found against a 2.00 cylinder is 0.31 off,
        // more than 0.2, while 2.0 left is 0 off.
        QCOMPARE(runBgk(path, {"limits", "set", "--model", "740", "--range", "0-5", "--absolute", "0,2", "--unit",
                               "vol"}).status, 0);
        QCOMPARE(runBgk(path, {"settings", "set", "interval-months", "6"}).status, 0);

        const Run list = runBgk(path, {"gas", "list", "--json"});
        QCOMPARE(list.status, 0);
        const QJsonArray cylinders = QJsonDocument::fromJson(list.out.toUtf8()).object()["cylinders"].toArray();
        QCOMPARE(cylinders.size(), 3);
        // Typed as 2,00 or 2.0, the concentration comes back as a JSON number, free of the
        // separator used.
        QCOMPARE(cylinders[1].toObject()["conc"].toDouble(), 2.0);

        // Points count from 1 in the order of --gas, so Z-1 is point 1 and M-old is point 2, the
        // one named in the message.
        const Run expired = runBgk(path, {"protocol", "make", "--serial", "LV1001", "--gas", "Z-1,M-old"});
        QCOMPARE(expired.status, 1);
        QCOMPARE(expired.err.trimmed(), QStringLiteral("bgk: Point 2 (span): Cylinder M-old expired on %1")
                                            .arg(today.addDays(-1).toString("dd.MM.yyyy")));

        const Run made = runBgk(path, {"protocol", "make", "--serial", "LV1001", "--gas", "Z-1,M-2", "--temperature",
                                       "21,5", "--technician", "Иванов", "--json"});
        // On failure this prints the program's own error text, which a bare comparison of the
        // status would lose.
        QVERIFY2(made.status == 0, qPrintable(made.err));
        const QJsonObject p = QJsonDocument::fromJson(made.out.toUtf8()).object();
        // The number is the year, a dash and a count padded to four digits.
        QCOMPARE(p["number"].toString(), QStringLiteral("%1-0001").arg(today.year()));
        const QJsonArray points = p["points"].toArray();
        QCOMPARE(points.size(), 2);
        QCOMPARE(points[1].toObject()["asFound"].toDouble(), 2.31);
        QCOMPARE(points[1].toObject()["asLeft"].toDouble(), 2.0);
        QCOMPARE(points[1].toObject()["foundWithin"].toBool(), false);
        // The verdict is fit although the as-found reading was outside its limit; the reading left
        // after adjustment is within it.
        QCOMPARE(p["verdict"].toString(), QStringLiteral("fit"));
        // Six months, from the interval-months setting stored above.
        QCOMPARE(p["nextDue"].toString(), today.addMonths(6).toString(Qt::ISODate));
        QCOMPARE(p["temperature"].toDouble(), 21.5);

        // Only the protocol made is stored, the refused one used no number.
        const Run again = runBgk(path, {"protocol", "make", "--serial", "LV1001", "--gas", "Z-1,M-2", "--replaces",
                                        p["number"].toString()});
        QCOMPARE(again.status, 0);
        // Without --json the output is the bare number. A replacement takes the next number and
        // does not reuse that of the protocol it replaces.
        QCOMPARE(again.out.trimmed(), QStringLiteral("%1-0002").arg(today.year()));
        const Run protocols = runBgk(path, {"protocol", "list", "--csv"});
        QCOMPARE(protocols.status, 0);
        const QStringList rows = protocols.out.trimmed().split('\n');
        // A heading and two protocols: the replaced one stays in the list.
        QCOMPARE(rows.size(), 3);
        // The commas on both sides make the match cover a whole field. The newest protocol stands
        // last.
        QVERIFY2(rows[2].contains(QStringLiteral(",%1-0002,").arg(today.year())), qPrintable(rows[2]));
    }

    // A scheduled job: one overdue detector makes the status 1; one without
    // a protocol is listed but alone does not.
    void dueListsTheOverdue()
    {
        const QString path = freshJournal();
        const QDate today = QDate::currentDate();
        // Kept outside the blocks because the same journal is opened twice, before and after the
        // first run.
        journal::Location loc;
        loc.path = path;
        {
            journal::Store store(loc);
            QVERIFY2(store.open(), qPrintable(store.error()));
            const QDateTime seen = QDateTime::currentDateTimeUtc().addDays(-3);
            QVERIFY(store.append({recordedAt(journal::Kind::Connect, "LV-NEW", seen)}));
        }
        Run r = runBgk(path, {"due"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("LV-NEW") && r.out.contains("no-protocol"), qPrintable(r.out));
        {
            // Opened again after the first run has ended, and closed by the end of the block
            // before the next one.
            journal::Store store(loc);
            QVERIFY(store.open());
            // The connections make the two detectors known to the journal; the protocols stored
            // below give them their due dates.
            QVERIFY(store.append({recordedAt(journal::Kind::Connect, "LV-OLD", QDateTime::currentDateTimeUtc().addDays(-400)),
                                  recordedAt(journal::Kind::Connect, "LV-FINE", QDateTime::currentDateTimeUtc())}));
            // Books works through a pointer to the store. Declared after it, it is destroyed
            // first.
            records::Books books(&store);
            // With 12 months between protocols, one made 13 months ago fell due a month ago, and
            // one made a month ago is due in 11 months.
            for (const auto& [serial, made] : QList<QPair<QString, QDate>>{{"LV-OLD", today.addMonths(-13)},
                                                                           {"LV-FINE", today.addMonths(-1)}}) {
                records::Protocol p;
                p.serial = serial;
                p.model = QStringLiteral("740");
                p.date = made;
                p.nextDue = records::nextDue(made, 12);
                QVERIFY(books.storeProtocol(&p));
            }
        }
        r = runBgk(path, {"due", "--json"});
        QCOMPARE(r.status, 1);
        const QJsonArray listed = QJsonDocument::fromJson(r.out.toUtf8()).object()["detectors"].toArray();
        // LV-NEW and LV-OLD. LV-FINE is left out, as its date is 11 months away.
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0].toObject()["serial"].toString(), QStringLiteral("LV-NEW"));
        QCOMPARE(listed[1].toObject()["serial"].toString(), QStringLiteral("LV-OLD"));
        QCOMPARE(listed[1].toObject()["status"].toString(), QStringLiteral("overdue"));
        QCOMPARE(listed[1].toObject()["next_due"].toString(), today.addMonths(-1).toString(Qt::ISODate));
        // Within a year the fine one is due too.
        r = runBgk(path, {"due", "--within", "365", "--csv"});
        // LV-OLD is still overdue and gives the 1 by itself, so it is the next check that shows
        // --within at work.
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.contains("LV-FINE"), qPrintable(r.out));
    }
};

// Makes a QCoreApplication, which needs no display; the tests open no windows.
QTEST_GUILESS_MAIN(TestBgkRecords)
#include "tst_bgkrecords.moc"
