// The protocol dialog and "Приборы" as real widgets on a journal that holds
// a recorded visit and older protocols: the proposed points, a point moved
// by hand, an expired cylinder that cannot be ticked, the protocol stored
// and printed; the fleet's statuses, filters, location, CSV and the drift of
// a detector's history. With BGK_SCREENSHOTS set, the windows are saved
// there as pictures for the README.
#include "detectorhistory.h"
#include "fleetwindow.h"
#include "journalwindow.h"
#include "protocoldialog.h"
#include "recordedvisit.h"
#include "seams.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

namespace {

// Seeds one SQLite journal in a temporary folder and drives the real windows over it, comparing
// what they show with the seeded facts. initTestCase() writes three detectors, gas cylinders, a
// limit and three past protocols; the later slots reach that journal through the shared location.
// Qt Test runs the slots in the order declared, and the protocol dialog works on a copy, so that
// the protocol it makes does not change what the fleet slots count. Error texts are collected in
// boxes through a hook, and slots that check the list clear it first.
void screenshot(QWidget* w, const char* name)
{
    const QString dir = qEnvironmentVariable("BGK_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    // Lets pending layout and paint events run first, so that the grab shows the window in its
    // current state.
    QCoreApplication::processEvents();
    w->grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name));
}

} // namespace

class TestFleetWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    journal::Location location;
    QStringList boxes;
    // Read once, so that the seeded due dates and the fleet's reload count from the same day even
    // if the run passes midnight.
    const QDate today = QDate::currentDate();

private slots:
    void initTestCase()
    {
        seams::hooks().errorBox = [this](const QString& text) { boxes << text; };
        location.path = dir.filePath("journal.sqlite");
        journal::Store store(location);
        QVERIFY2(store.open(), qPrintable(store.error()));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(store.append(visitEvents("LV74060340", now.addSecs(-3600))));
        journal::Event old = recordedAt(journal::Kind::Connect, "LV74060111", now.addDays(-400));
        // This detector gets no protocol below, which is what puts it alone under status 4.
        journal::Event fresh = recordedAt(journal::Kind::Connect, "LV76060222", now.addDays(-2));
        fresh.context.model = QStringLiteral("760");
        fresh.context.address = 12;
        QVERIFY(store.append({old, fresh}));
        records::Books books(&store);
        QVERIFY(books.addCylinder({"ПГС-0", "1", "азот", 0, 0, today.addYears(1), true, {}, false}));
        QVERIFY(books.addCylinder({"ПГС-2", "2", "метан", 2.0, 0.02, today.addYears(1), false, {}, false}));
        QVERIFY(books.addCylinder({"ПГС-старый", "3", "метан", 2.0, 0.02, today.addDays(-1), false, {}, false}));
        QVERIFY(books.setLimit({"740", 0, 5, records::LimitKind::AbsoluteVol, 0.2}));
        QVERIFY(books.setSetting("organisation", "ООО «Газконтроль»"));
        // Two earlier protocols of the detector visited, and an overdue one.
        for (const auto& [serial, made, found] : QList<std::tuple<QString, QDate, double>>{
                 {"LV74060340", today.addMonths(-24), 2.05},
                 {"LV74060340", today.addMonths(-12).addDays(-3), 2.12},
                 {"LV74060111", today.addMonths(-14), 2.3}}) {
            records::Protocol p;
            p.serial = serial;
            p.model = QStringLiteral("740");
            p.date = made;
            // Twelve months on from dates 24, 14, and 12 months and three days back is still
            // before today, which makes both detectors overdue.
            p.nextDue = records::nextDue(made, 12);
            p.verdict = records::Verdict::Fit;
            records::PointResult r;
            r.type = records::PointType::Span;
            r.certified = 2.0;
            r.asFound = found;
            r.foundErrors = records::errorsOf(found, 2.0, "740", 5);
            p.points << r;
            QVERIFY(books.storeProtocol(&p));
        }
    }

    void protocolDialog()
    {
        boxes.clear();
        // A journal of its own: the fleet's checks see the protocols before it.
        journal::Location own;
        own.path = dir.filePath("dialog.sqlite");
        // QFile::copy does not overwrite, so the name must be new in the folder. Made in the
        // shared journal, the new protocol would be a third in the history of LV74060340, where
        // fleet() expects two.
        QVERIFY(QFile::copy(location.path, own.path));
        ProtocolDialog dialog(own);
        dialog.resize(1000, 760);
        dialog.show();
        dialog.setSerial("LV74060340");
        QCOMPARE(dialog.visit().readings.size(), 54);
        QVERIFY(!dialog.chooseCylinder("ПГС-старый"));   // expired yesterday
        QVERIFY(dialog.chooseCylinder("ПГС-0"));
        QVERIFY(dialog.chooseCylinder("ПГС-2"));
        QCOMPARE(dialog.points().size(), 2);
        records::Protocol p;
        QString refusal;
        QVERIFY2(dialog.preview(&p, &refusal), qPrintable(refusal));
        QCOMPARE(*p.points[1].asFound, 2.31);
        QCOMPARE(*p.points[1].asLeft, 2.0);
        // As found, the span was 0.31 off its certified 2.0, beyond the 0.2 limit set for the 740.
        // The verdict is still Fit: as left, the reading is exact, and the as-found error does not
        // spoil it.
        QCOMPARE(p.verdict, records::Verdict::Fit);

        // The engineer takes the span's as-found reading from the rise.
        dialog.selectPoint(1);
        // found is an index into the visit's readings. Walking back while the value is still 2.31
        // leaves rising on the last reading before that plateau; the check against 0 stops the
        // walk at the start of the list.
        int rising = dialog.points()[1].found;
        while (rising > 0 && dialog.visit().readings[rising].value == 2.31)
            --rising;
        QCOMPARE(dialog.visit().readings[rising].value, 2.25);   // the last of the rise
        dialog.moveSelectedPoint(rising);
        QVERIFY(dialog.points()[1].foundByHand);
        QVERIFY(dialog.preview(&p, &refusal));
        QCOMPARE(*p.points[1].asFound, 2.25);
        QVERIFY(p.points[1].foundByHand);
        screenshot(&dialog, "protocol-dialog.png");

        const QString number = dialog.make();
        QCOMPARE(number, QStringLiteral("%1-0001").arg(today.year()));   // the others are of earlier years
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
        const QString pdf = dir.filePath("protocol.pdf");
        QVERIFY(dialog.savePdf(pdf));
        QProcess text;
        // Reads the text back out of the PDF; the dash sends it to standard output. The pdftotext
        // program must be on the PATH, or the wait fails and the test with it.
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished(30000));
        // simplified() folds line breaks and runs of blanks into one blank, so phrases match
        // however the page wraps them.
        const QString page = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        QVERIFY2(page.contains(QStringLiteral("2,25 %об.*")), qPrintable(page));
        QVERIFY(page.contains(QStringLiteral("* показание выбрано вручную по кривой")));
        QVERIFY(page.contains(QStringLiteral("№ %1").arg(number)));
    }

    void fleet()
    {
        boxes.clear();
        FleetWindow fleet(location);
        fleet.resize(1340, 300);
        fleet.show();
        QVERIFY(fleet.reload(today));
        QCOMPARE(fleet.rows().size(), 3);
        QCOMPARE(fleet.shownSerials().size(), 3);
        auto* status = fleet.findChild<QComboBox*>("comboStatus");
        auto* filter = fleet.findChild<QLineEdit*>("editFilter");
        status->setCurrentIndex(3);   // просрочен
        QCOMPARE(fleet.shownSerials(), (QStringList{"LV74060111", "LV74060340"}));
        status->setCurrentIndex(1);   // в норме
        QCOMPARE(fleet.shownSerials(), QStringList{});
        status->setCurrentIndex(4);   // нет протокола
        QCOMPARE(fleet.shownSerials(), QStringList{"LV76060222"});
        // Back to index 0, so that the status no longer hides rows and the text filter is tested
        // alone.
        status->setCurrentIndex(0);
        // The comma matters for the CSV check, where it forces quotes around the field. The
        // capital letter lets the lower-case filter below show that case is ignored.
        QVERIFY(fleet.setLocationOf("LV74060111", "Котельная №2, щит КИП"));
        filter->setText("котельная");
        QCOMPARE(fleet.shownSerials(), QStringList{"LV74060111"});
        filter->clear();

        const QString csv = dir.filePath("fleet.csv");
        QVERIFY(fleet.saveCsv(csv));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString all = QString::fromUtf8(file.readAll());
        QVERIFY2(all.contains(QStringLiteral("\"Котельная №2, щит КИП\"")), qPrintable(all));
        QVERIFY(all.contains(QStringLiteral("просрочен")));
        QVERIFY(fleet.savePdf(dir.filePath("fleet.pdf")));
        fleet.selectSerial("LV74060340");
        screenshot(&fleet, "fleet.png");

        // The drift of the detector's as-found errors, oldest first.
        auto* history = qobject_cast<DetectorHistory*>(fleet.showHistory("LV74060340"));
        QVERIFY(history);
        QCOMPARE(history->protocolCount(), 2);
        QCOMPARE(history->drift().size(), 2);
        // 2.05 found against 2.0 certified; the difference is not exactly 0.05 in binary, hence
        // the tolerance.
        QVERIFY(qAbs(history->drift()[0].error - 0.05) < 1e-9);
        QVERIFY(qAbs(history->drift()[1].error - 0.12) < 1e-9);
        screenshot(history, "detector-history.png");
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    }

    // The journal window opens both beside itself.
    void fromTheJournalWindow()
    {
        JournalWindow window(location);
        FleetWindow* fleet = window.showFleet();
        QVERIFY(fleet && fleet->isVisible());
        QCOMPARE(fleet->rows().size(), 3);
        ProtocolDialog* dialog = window.showProtocolDialog("LV74060340");
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->visit().serial, QStringLiteral("LV74060340"));
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates.
QTEST_MAIN(TestFleetWindow)
#include "tst_fleetwindow.moc"
