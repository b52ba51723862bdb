// The journal window on a real journal: events newest first, the filters,
// the CSV export read back as a spreadsheet reads it (Cyrillic, commas,
// quotes, line breaks), the command line's export, and the service report
// as PDF read back with poppler (its text and its drawn plot).
#include "columns.h"
#include "journalfixture.h"
#include "journalwindow.h"
#include "report.h"
#include "seams.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QUuid>
#include <QtTest>

using namespace journal;
using journaltest::makeEvent;

namespace {

// RFC 4180 as a spreadsheet program reads it.
QList<QStringList> parseCsv(const QByteArray& bytes)
{
    // Bytes are gathered per field and decoded once the field is complete, so a Cyrillic letter of
    // two bytes is not cut in half. Comparing single bytes is sound because in UTF-8 no byte of a
    // longer character equals a comma, a quote or a line end.
    QList<QStringList> rows;
    QStringList row;
    QByteArray field;
    bool quoted = false;
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quoted) {
            // The doubled quote must be tried before the closing one: inside quotes, a""b stands
            // for a"b, and the second quote is skipped so that it does not end the field.
            if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Commas and line breaks inside quotes are plain content.
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << QString::fromUtf8(field);
            // Cleared at once, so two commas in a row give an empty cell and the columns stay
            // aligned.
            field.clear();
        } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            row << QString::fromUtf8(field);
            field.clear();
            rows << row;
            row.clear();
            ++i;
        } else {
            // A lone CR or LF outside quotes lands here and becomes content. An export that ended
            // its records with a bare LF would therefore come back as too few rows and fail the
            // row counts.
            field += c;
        }
    }
    // Keeps a last record that has no line end. After a final CR LF both are empty, so no extra
    // blank row is added.
    if (!field.isEmpty() || !row.isEmpty()) {
        row << QString::fromUtf8(field);
        rows << row;
    }
    return rows;
}

// Returns an empty string on success and the program's error output on failure. The added
// "(failed)" keeps that text from being empty when the program printed nothing or could not be
// started; out is left untouched then.
QString run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    // The wait comes first, since an exit code means something only once the process has finished.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardError()) + QStringLiteral(" (failed)");
    if (out)
        *out = p.readAllStandardOutput();
    return QString();
}

} // namespace

// One SQLite journal is filled in initTestCase() and then read by most tests through the window,
// the CSV export and the report, so their expected counts hang together. Tests that need other
// contents make a journal of their own, because an event added to the shared one would shift those
// counts. Error boxes are caught by a hook and gathered in a list that is emptied before each
// test.
class TestJournalWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Holds 35 events: 34 of the detector in sn, 30 of them live readings, and one connection of a
    // 760.
    Location location;
    // Puts a comma, quotes, a line feed and Cyrillic into one field, so a single row tests all the
    // CSV quoting.
    const QString tricky = QStringLiteral("Порог 1, \"верхний\"\nи ещё строка");
    const QString sn = QStringLiteral("LV74055681");
    QStringList boxes;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Texts meant for an error box land in boxes, where tests check that there were none or
        // exactly one.
        seams::hooks().errorBox = [this](const QString& t) { boxes << t; };
        location = journaltest::freshLocation(QStringLiteral("sqlite"), dir);
        Store store(location);
        QVERIFY(store.open());
        // A fixed UTC time, so that filters by date and the time text in the CSV can be compared
        // exactly.
        const QDateTime t(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        QList<Event> events;
        events << makeEvent(Kind::Connect, sn, 1, t);
        events.last().outcome = QStringLiteral("740");
        Event w = makeEvent(Kind::ConfigWrite, sn, 1, t.addSecs(10), QStringLiteral("1,5"));
        w.field = tricky;
        w.before = QStringLiteral("1");
        w.word = 150;
        w.readBack = QStringLiteral("1,5");
        w.outcome = QString::fromUtf8(confirmedText);
        events << w;
        for (int i = 0; i < 30; ++i) {
            // Readings are 2 s apart, from 20 s to 78 s. The level falls from 0.1 to 0.0 between
            // 38 s and 40 s and rises to 2.2 between 58 s and 60 s.
            Event r = makeEvent(Kind::LiveReading, sn, 1, t.addSecs(20 + 2 * i));
            r.number = i < 10 ? 0.1 : i < 20 ? 0.0 : 2.2;
            r.value = QLocale().toString(r.number, 'f', 2);
            r.hasNumber = true;
            events << r;
        }
        // At 39 s, between the last reading of 0.1 and the first of 0.0; the span command at 59 s
        // sits at the second step in the same way. The odd seconds avoid a tie with any reading.
        Event zero = makeEvent(Kind::GasCalibration, sn, 1, t.addSecs(39));
        zero.field = QStringLiteral("ноль");
        zero.word = 0xBBBB;
        zero.outcome = QStringLiteral("Готово");
        Event spanCmd = makeEvent(Kind::GasCalibration, sn, 1, t.addSecs(59), QStringLiteral("2,2"));
        spanCmd.field = QStringLiteral("концентрация");
        spanCmd.word = 220;
        spanCmd.outcome = QStringLiteral("Готово");
        events << zero << spanCmd;
        // A second detector with another address and another day, so that the serial, address and
        // date filters each have something to leave out.
        events << makeEvent(Kind::Connect, QStringLiteral("LV76021761"), 4, t.addDays(1));
        events.last().outcome = QStringLiteral("760");
        QVERIFY(store.append(events));
    }
    void init() { boxes.clear(); }

    void newestFirstAndFilters()
    {
        JournalWindow w(location);
        w.show();
        // Without the live readings: 5 events, the 760 of the next day first.
        QTRY_VERIFY(w.loaded());
        // The 35 events less the 30 live readings, which the window hides until its check box is
        // set. The count means something only after loaded(), so every change of filter below is
        // followed by the same wait.
        QCOMPARE(w.model().rowCount(), 5);
        QCOMPARE(w.model().event(0).context.serial, QStringLiteral("LV76021761"));
        QCOMPARE(w.model().event(4).kind, Kind::Connect);
        QCOMPARE(w.reportSerial(), QString()); // two detectors shown

        QLineEdit* serial = w.findChild<QLineEdit*>(QStringLiteral("editSerial"));
        // Part of a serial number is enough: LV7405 matches LV74055681 and leaves out LV76021761.
        QTest::keyClicks(serial, QStringLiteral("LV7405"));
        QTRY_VERIFY(w.loaded());
        QCOMPARE(w.model().rowCount(), 4);
        QCOMPARE(w.reportSerial(), sn);
        QVERIFY(w.findChild<QPushButton*>(QStringLiteral("buttonReport"))->isEnabled());
        w.findChild<QCheckBox*>(QStringLiteral("checkLive"))->setChecked(true);
        QTRY_VERIFY(w.loaded());
        // The 4 rows from before plus the 30 live readings.
        QCOMPARE(w.model().rowCount(), 34);
        // The serial text has to go first, for the detector at address 4 does not match it and the
        // two filters together would show nothing.
        serial->clear();
        w.findChild<QSpinBox*>(QStringLiteral("spinAddress"))->setValue(4);
        QTRY_VERIFY(w.loaded());
        QCOMPARE(w.model().rowCount(), 1);
        Filter f;
        // The latest event is from 2 December, so starting on the 3rd gives an empty table, and
        // with no rows there is no detector to report on.
        f.from = QDate(2026, 12, 3);
        w.setFilter(f);
        QTRY_VERIFY(w.loaded());
        QCOMPARE(w.model().rowCount(), 0);
        QVERIFY(!w.findChild<QPushButton*>(QStringLiteral("buttonReport"))->isEnabled());
        QVERIFY(boxes.isEmpty());
    }

    // A server that does not answer holds neither the window's making nor
    // its filters: the window says the server is slow, and shows the events
    // once it answers.
    void slowServerNeverFreezesTheWindow()
    {
        // The event is stored over the direct connection, before the proxy stands in between, so
        // that preparing the data cannot stall.
        const Location direct = journaltest::freshLocation(QStringLiteral("postgresql"), dir);
        {
            Store store(direct);
            QVERIFY2(store.open(), qPrintable(store.error()));
            QVERIFY(store.append({makeEvent(Kind::Connect, sn, 1, QDateTime::currentDateTimeUtc())}));
        }
        journaltest::StallingProxy proxy;
        const Location loc = proxy.start(direct);
        QVERIFY(loc.port > 0);
        // Stalled before the window exists, so its very first query meets the silent server.
        proxy.stall(true);
        QElapsedTimer made;
        made.start();
        JournalWindow w(loc);
        w.show();
        // Making and showing the window must take less time than the window itself waits before it
        // calls the server slow, so neither step can be waiting for an answer.
        QVERIFY(made.elapsed() < JournalWindow::slowAfterMs);
        QLabel* count = w.findChild<QLabel*>(QStringLiteral("labelCount"));
        QTRY_VERIFY(count->text().contains(QStringLiteral("медленно")));
        // The slow notice must not count as a finished load, or callers waiting on loaded() would
        // read an empty table.
        QVERIFY(!w.loaded());
        proxy.stall(false);
        // No filter is touched after the stall ends: the load already begun has to complete by
        // itself and replace the notice with the count.
        QTRY_VERIFY_WITH_TIMEOUT(w.loaded(), 15000);
        QCOMPARE(w.model().rowCount(), 1);
        QCOMPARE(count->text(), QStringLiteral("Событий: 1"));
        QVERIFY(boxes.isEmpty());
    }

    // Before the tool recorded anything there is no journal file: the window
    // opens as an empty journal and says where it will be kept, in the
    // system's form of a path, without an error box; it makes nothing.
    void journalNotMadeYetIsAnEmptyOne()
    {
        Location notMade;
        // The folder is missing as well as the file, as on a first start.
        notMade.path = dir.filePath(QStringLiteral("not-yet/journal.sqlite"));
        JournalWindow w(notMade);
        w.show();
        QTRY_VERIFY(w.loaded());
        QCOMPARE(w.model().rowCount(), 0);
        QLabel* count = w.findChild<QLabel*>(QStringLiteral("labelCount"));
        QCOMPARE(count->text(), QStringLiteral("Событий пока нет: журнал будет храниться в %1")
                                    .arg(QDir::toNativeSeparators(notMade.path)));
        QVERIFY(!w.findChild<QPushButton*>(QStringLiteral("buttonCsv"))->isEnabled());
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'\n')));
        // Looking at a journal must not create it, or the next start would find an empty file in
        // place of no journal.
        QVERIFY(!QFileInfo::exists(notMade.path));
        // A journal that is there is read as before.
        QCOMPARE(journalNotMadeLine(location), QString());
    }

    // The save dialogs start in the user's Documents folder, whatever the
    // working folder (a shortcut's may be the program's, which the user
    // cannot write), then in the folder of the last file saved.
    void saveDialogsStartInDocumentsThenTheLastFolder()
    {
        // The working folder belongs to the whole process, so it is kept here to be put back.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Without a Documents folder the home folder is expected instead, so the test also runs on
        // a bare account.
        if (documents.isEmpty() || !QFileInfo(documents).isDir())
            documents = QDir::homePath();
        // Has to be asked before a folder is remembered, since the remembered one takes over from
        // Documents.
        const QString first = saveDialogStart(QStringLiteral("journal.csv"));
        rememberSaveFolder(dir.filePath(QStringLiteral("exports/journal.csv")));
        const QString next = saveDialogStart(QStringLiteral("LV1.pdf"));
        // Restored ahead of the checks, because a failing check returns at once and would leave
        // later tests in the wrong folder.
        QDir::setCurrent(before);
        QCOMPARE(first, QDir(documents).filePath(QStringLiteral("journal.csv")));
        QVERIFY(!first.startsWith(dir.path()));
        QCOMPARE(next, dir.filePath(QStringLiteral("exports/LV1.pdf")));
    }

    void csvRoundTrip()
    {
        JournalWindow w(location);
        Filter f;
        f.serial = sn;
        // A default Filter lets live readings through, so they are switched off here to leave four
        // events.
        f.liveReadings = false;
        w.setFilter(f);
        const QString file = dir.filePath(QStringLiteral("journal.csv"));
        // Called without waiting for loaded(), so the export has to follow the filter even if the
        // table is not filled yet.
        QVERIFY(w.saveCsv(file));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        // The UTF-8 byte order mark is three bytes long; it is cut off before parsing, or it would
        // stick to the first header and the comparison with it would fail.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QList<QStringList> rows = parseCsv(bytes.mid(3));
        QCOMPARE(rows.size(), 1 + 4);
        QCOMPARE(rows[0].first(), QStringLiteral("Время"));
        QVERIFY(rows[0].contains(QStringLiteral("Серийный номер")));
        // A quoting mistake in the tricky field would split it and change the number of cells in
        // its row.
        for (const QStringList& r : rows)
            QCOMPARE(r.size(), rows[0].size());
        // Columns are found by their header text, so adding or moving one does not disturb the
        // checks.
        const int what = rows[0].indexOf(QStringLiteral("Что"));
        const int word = rows[0].indexOf(QStringLiteral("Слово"));
        const int serialColumn = rows[0].indexOf(QStringLiteral("Серийный номер"));
        const int outcome = rows[0].indexOf(QStringLiteral("Итог"));
        // Newest first: span, zero, the write, the connection.
        QCOMPARE(rows[1][what], QStringLiteral("концентрация"));
        QCOMPARE(rows[3][what], tricky);
        // The word 150 in hexadecimal, padded to four digits.
        QCOMPARE(rows[3][word], QStringLiteral("0x0096"));
        QCOMPARE(rows[3][outcome], QStringLiteral("подтверждено"));
        QCOMPARE(rows[3][serialColumn], sn);
        // The write was stored at 10:00:10 UTC and is exported in local time with its offset, so
        // this line expects the test to run in a zone three hours ahead of UTC.
        QCOMPARE(rows[3][0], QStringLiteral("2026-12-01 13:00:10 +03:00"));
        // Line ends of records are CR LF; the break inside the field stays LF.
        QVERIFY(bytes.contains("\"Порог 1, \"\"верхний\"\"\nи ещё строка\""));
    }

    void csvFromCommandLineFunction()
    {
        Filter f;
        f.address = 4;
        const QString file = dir.filePath(QStringLiteral("cli.csv"));
        QString error;
        QVERIFY2(exportCsvFile(location, f, file, &error), qPrintable(error));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QList<QStringList> rows = parseCsv(in.readAll().mid(3));
        // The header and the single event at address 4.
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[1].contains(QStringLiteral("LV76021761")));
        // A missing folder is not created: the export fails and says why.
        QVERIFY(!exportCsvFile(location, f, dir.filePath(QStringLiteral("no/such/dir/x.csv")), &error));
        QVERIFY(!error.isEmpty());
    }

    // A cell a spreadsheet would run as a formula is written as text; every
    // row carries the id of its event and, for an outcome, of its write.
    void csvCellsAreNeverFormulas_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        // The first character decides. A leading =, +, -, @, tab or CR gets an apostrophe in
        // front, while "1,5" and "a=1", with its sign further in, stay as they are.
        QTest::newRow("=") << "=1+1" << "'=1+1";
        QTest::newRow("+") << "+1+1" << "'+1+1";
        QTest::newRow("-") << "-2+3" << "'-2+3";
        QTest::newRow("@") << "@SUM(A1)" << "'@SUM(A1)";
        QTest::newRow("tab") << "\t=1" << "'\t=1";
        QTest::newRow("CR") << "\r=1" << "'\r=1";
        QTest::newRow("plain") << "1,5" << "1,5";
        QTest::newRow("inside") << "a=1" << "a=1";
    }
    void csvCellsAreNeverFormulas()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        const Location loc = journaltest::freshLocation(QStringLiteral("sqlite"), dir);
        Event sent = makeEvent(Kind::ConfigWrite, QStringLiteral("LV74060340"), 2, QDateTime::currentDateTimeUtc(), typed);
        sent.outcome = QString::fromUtf8(sentText);
        Event outcome = sent;
        // The outcome starts as a copy of the sent event, value included, so it needs a uid of its
        // own to be a separate row that can point back to the first.
        outcome.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        outcome.outcome = QString::fromUtf8(confirmedText);
        outcome.sentUid = sent.uid;
        // One second later, which puts the outcome in rows[1] and the write in rows[2], newest
        // first.
        outcome.time = sent.time.addSecs(1);
        {
            Store store(loc);
            QVERIFY(store.open());
            QVERIFY(store.append({sent, outcome}));
        }
        const QString file = dir.filePath(QStringLiteral("formula.csv"));
        QString error;
        QVERIFY2(exportCsvFile(loc, Filter(), file, &error), qPrintable(error));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const QList<QStringList> rows = parseCsv(bytes.mid(3));
        QCOMPARE(rows.size(), 3);
        // Every record ends CR LF.
        QCOMPARE(bytes.count("\r\n"), 3);
        QVERIFY(bytes.endsWith("\r\n"));
        const int value = rows[0].indexOf(QStringLiteral("Значение"));
        const int id = rows[0].indexOf(QStringLiteral("№ события"));
        const int sentId = rows[0].indexOf(QStringLiteral("Исход к №"));
        // A header that is missing gives -1, which must not be used as an index below.
        QVERIFY(id > 0 && sentId > 0);
        QCOMPARE(rows[1][value], written);
        QCOMPARE(rows[2][value], written);
        QCOMPARE(rows[1][id], outcome.uid);
        QCOMPARE(rows[1][sentId], sent.uid);
        QCOMPARE(rows[2][id], sent.uid);
        // A sent row is not the outcome of anything, so its cell is empty.
        QCOMPARE(rows[2][sentId], QString());
    }

    // An export never lands on the journal, nor on its -wal file, also when
    // named through a link; the journal stays whole.
    void exportNeverOverwritesTheJournal_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("how");
        // Three ways to export times three names for the journal, nine cases in all.
        for (const char* how : {"csv", "window csv", "report"}) {
            QTest::newRow(qPrintable(QStringLiteral("the journal, %1").arg(how))) << "journal" << how;
            QTest::newRow(qPrintable(QStringLiteral("its -wal, %1").arg(how))) << "wal" << how;
            QTest::newRow(qPrintable(QStringLiteral("a link to it, %1").arg(how))) << "link" << how;
        }
    }
    void exportNeverOverwritesTheJournal()
    {
        QFETCH(QString, target);
        QFETCH(QString, how);
        // A reader holds the journal open: its -wal file is there.
        Store reader(location);
        // Must stay open through the export: SQLite removes the -wal file when the last connection
        // closes.
        QVERIFY(reader.open());
        const int before = reader.events(Filter()).size();
        QString file = location.path;
        if (target == QLatin1String("wal"))
            file += QStringLiteral("-wal");
        if (target == QLatin1String("link")) {
            file = dir.filePath(QStringLiteral("innocent.csv"));
            // The link left by the previous case goes first, because QFile::link does not replace
            // an existing name. Removing it leaves the journal it points to alone.
            QFile::remove(file);
            QVERIFY(QFile::link(location.path, file));
        }
        // If the target did not exist, a refusal below would prove nothing about overwriting.
        QVERIFY(QFileInfo::exists(file));
        QString error;
        if (how == QLatin1String("csv")) {
            QVERIFY(!exportCsvFile(location, Filter(), file, &error));
            QVERIFY2(error.contains(QStringLiteral("журнал")), qPrintable(error));
        } else if (how == QLatin1String("window csv")) {
            JournalWindow w(location);
            QVERIFY(!w.saveCsv(file));
            // The window has no error text to hand back to its caller, so the refusal is expected
            // as exactly one box.
            QCOMPARE(boxes.size(), 1);
        } else {
            Store store(location);
            QVERIFY(!writeReport(store, sn, file, &error));
        }
        Store after(location);
        // Opened anew, so the check covers the file on disk and not just what the first reader
        // already had in hand.
        QVERIFY2(after.open(), qPrintable(after.error()));
        QCOMPARE(after.events(Filter()).size(), before);
    }

    void reportHasSerialAndPlot_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("plot");
        QTest::newRow("calibrated 740") << sn << true;
        QTest::newRow("760 never calibrated") << "LV76021761" << false;
    }
    void reportHasSerialAndPlot()
    {
        QFETCH(QString, serial);
        QFETCH(bool, plot);
        Store store(location);
        const QString pdf = dir.filePath(serial + QStringLiteral(".pdf"));
        QString error;
        // Both detectors must get a report; a missing calibration leaves out the plot but is no
        // error.
        QVERIFY2(writeReport(store, serial, pdf, &error), qPrintable(error));

        QByteArray text;
        const QString failed = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &text);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString s = QString::fromUtf8(text);
        QVERIFY2(s.contains(QStringLiteral("Серийный номер: ") + serial), qPrintable(s));
        QVERIFY(s.contains(QStringLiteral("История")));
        // The link of the report's newest row, to check the page against the
        // journal later.
        Filter f;
        f.serial = serial;
        f.liveReadings = false;
        // Read with the serial and without live readings, so that this is the same event as the
        // newest row of the report's history.
        const Event newest = store.events(f).first();
        // A SHA-256 written in hexadecimal has 64 digits; the page prints them in capitals, hence
        // toUpper() below.
        QCOMPARE(newest.chain.size(), 64);
        QVERIFY2(s.contains(QStringLiteral("событие № %1, SHA-256 %2").arg(newest.id).arg(newest.chain.toUpper())), qPrintable(s.right(400)));
        // Compared with the flag and not merely required, so the axis title and the zero mark must
        // also be absent for the detector without a calibration.
        QCOMPARE(s.contains(QStringLiteral("Концентрация, % об.")), plot);
        QCOMPARE(s.contains(QStringLiteral("ноль — Готово")), plot);

        // The curve is drawn in its own colour: render the page and look.
        const QString png = dir.filePath(serial);
        // At 72 dots per inch a pixel is one point of the page. Only page 1 is rendered, so the
        // plot has to be there, and -singlefile keeps a page number out of the file name that is
        // loaded next.
        const QString renderFailed = run(QStringLiteral("pdftoppm"),
                                         {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                          QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                          QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, png});
        QVERIFY2(renderFailed.isEmpty(), qPrintable(renderFailed));
        QImage page(png + QStringLiteral(".png"));
        QVERIFY(!page.isNull());
        int curve = 0, marks = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // Ranges instead of exact colours, since smoothing blends the edges of a thin line
                // with the paper.
                if (c.blue() > 150 && c.red() < 80 && c.green() < 120)
                    ++curve;
                if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                    ++marks;
            }
        }
        if (plot) {
            // A floor well above a few stray pixels, so a plot with axes but no curve fails.
            QVERIFY2(curve > 300, qPrintable(QString::number(curve)));
            QVERIFY2(marks > 100, qPrintable(QString::number(marks)));
        } else {
            // Just the blue of the curve is ruled out here; the red count is not checked for a
            // report without a plot.
            QCOMPARE(curve, 0);
        }
    }

    void reportOfUnknownDetector()
    {
        Store store(location);
        QString error;
        // No event carries this serial, so there is nothing to report, and the error has to name
        // the serial that was asked for.
        QVERIFY(!writeReport(store, QStringLiteral("LV1"), dir.filePath(QStringLiteral("x.pdf")), &error));
        QVERIFY(error.contains(QStringLiteral("LV1")));
    }
};

QTEST_MAIN(TestJournalWindow)
#include "tst_journalwindow.moc"
