// BGK740L --protocol-pdf: the page of a stored protocol, read back with
// poppler's pdftotext: its number, errors, verdict and the journal row that
// backs it; the same page again from the same row; a replaced one says so.
#include "books.h"
#include "programrun.h"
#include "recordedvisit.h"

#include <QtTest>

#ifndef BGK740L_PROGRAM
#error "BGK740L_PROGRAM must name the BGK740L program (see tests/CMakeLists.txt)"
#endif

namespace {

// Outcome of one run of the program: its exit status and what it wrote as errors. The status
// starts at -1, so a Run that was never filled in cannot pass for the success value 0.
struct Run
{
    int status = -1;
    QString err;
};

// The PDF of protocol `number` into `file`.
Run protocolPdf(const QString& journalPath, const QString& number, const QString& file)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program gets the folder that holds the journal in place of the user's own home.
    keepOutOfHome(env, QFileInfo(journalPath).absolutePath());
    env.insert("BGK_JOURNAL", journalPath);
    // The offscreen platform lets the program draw its page on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(BGK740L_PROGRAM), {"--protocol-pdf", number, file});
    const ProgramRun r = finishedRun(p);
    return {r.status, r.err};
}

// The text of a PDF as pdftotext prints it: "-" sends it to standard output and -layout keeps the
// columns side by side, padded with spaces. If the tool gives no output the result is empty, so
// the comparisons that look for text fail.
QString pdfText(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-layout", file, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The page count from pdfinfo: a line "Pages:          1" gives the capture "1" and so 1. Without
// such a line the capture is empty and toInt() returns 0, which the check for one page refuses.
int pdfPages(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(30000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(info).captured(1).toInt();
}

} // namespace

class TestProtocolPdf : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void protocolPage()
    {
        const QString path = dir.filePath("journal.sqlite");
        journal::Location loc;
        loc.path = path;
        journal::Store store(loc);
        QVERIFY2(store.open(), qPrintable(store.error()));
        // The visit is dated an hour back, so its events lie in the past when the protocol is made
        // with today's date.
        QVERIFY(store.append(visitEvents("LV1001", QDateTime::currentDateTimeUtc().addSecs(-3600))));
        records::Books books(&store);
        // Both cylinders expire a year from today, so the test does not go stale as the calendar
        // moves on.
        records::Cylinder zero{"ПГС-0", "17", "азот", 0, 0, QDate::currentDate().addYears(1), true, {}, false};
        records::Cylinder span{"ПГС-2", "18", "метан", 2.0, 0.02, QDate::currentDate().addYears(1), false, {}, false};
        QVERIFY(books.addCylinder(zero));
        QVERIFY(books.addCylinder(span));
        QVERIFY(books.setLimit({"740", 0, 5, records::LimitKind::AbsoluteVol, 0.2}));
        QVERIFY(books.setSetting("organisation", "ООО «Газконтроль»"));

        records::ProtocolInput input;
        input.date = QDate::currentDate();
        QVERIFY(books.cylinders(&input.cylinders));
        QVERIFY(books.limits(&input.limits));
        input.conditions.organisation = QStringLiteral("ООО «Газконтроль»");
        input.conditions.technician = QStringLiteral("Петров П. П.");
        input.conditions.temperature = 21.5;
        records::Visit visit;
        QVERIFY(books.visit("LV1001", {}, {}, &visit));
        records::Protocol protocol;
        QString refusal;
        // makeProtocol only fills in the protocol; it has no row and no number until storeProtocol
        // has run, which is why the number is read from it only afterwards.
        QVERIFY2(records::makeProtocol(visit, records::proposePoints(visit, {zero, span}), input, &protocol, &refusal),
                 qPrintable(refusal));
        QVERIFY(books.storeProtocol(&protocol));
        records::StoredProtocol stored;
        QVERIFY(books.protocol(protocol.number, &stored));

        const QString first = dir.filePath("first.pdf");
        Run r = protocolPdf(path, protocol.number, first);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(pdfPages(first), 1);
        // For the README: BGK_SCREENSHOTS names where the page is kept.
        if (const QString keep = qEnvironmentVariable("BGK_SCREENSHOTS"); !keep.isEmpty())
            QFile::copy(first, keep + QStringLiteral("/protocol.pdf"));
        const QString text = pdfText(first);
        // The layout padding and line breaks are reduced to single spaces, so a phrase is found
        // however wide its column is.
        const QString simplified = text.simplified();
        // The span was found 0.31 off against a limit of 0.2 and is within it as left, hence "нет
        // / да"; the verdict is still "годен", with the drift mentioned. The last entry ties the
        // page to the id and chain hash of its stored row.
        for (const QString& expected :
             {QStringLiteral("Протокол калибровки № %1").arg(protocol.number), QStringLiteral("ООО «Газконтроль»"),
              QStringLiteral("LV1001"), QStringLiteral("ПГС-2"), QStringLiteral("2 ± 0,02 %об."),
              QStringLiteral("+0,31 %об."),        // the span as found
              QStringLiteral("+0,04 %об."),        // the zero as found
              QStringLiteral("±0,2 %об."), QStringLiteral("±0,2 %об. нет / да"),
              QStringLiteral("Заключение: годен"), QStringLiteral("дрейф"), QStringLiteral("21,5 °C"),
              QStringLiteral("Петров П. П."),
              QStringLiteral("Строка журнала № %1, SHA-256 %2").arg(stored.id).arg(stored.chain.toUpper())})
            QVERIFY2(simplified.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));

        // Again from the same row: the same page.
        const QString second = dir.filePath("second.pdf");
        // The whole text is compared, so anything that varied between runs, such as a time of
        // printing, would fail here.
        QCOMPARE(protocolPdf(path, protocol.number, second).status, 0);
        QCOMPARE(pdfText(second), text);

        // Corrected: the old page says it is replaced.
        records::Protocol correction = protocol;
        // The correction is stored as a protocol of its own with its own number; the old page can
        // name that number only by looking beyond its own row.
        correction.conditions.replaces = protocol.number;
        QVERIFY(books.storeProtocol(&correction));
        QCOMPARE(protocolPdf(path, protocol.number, second).status, 0);
        QVERIFY(pdfText(second).simplified().contains(
            QStringLiteral("ЗАМЕНЁН протоколом № %1").arg(correction.number)));

        // No such protocol: nothing written.
        const QString none = dir.filePath("none.pdf");
        // A number the journal does not hold ends the program with status 1 and a message naming
        // it, and leaves no empty file behind.
        r = protocolPdf(path, QStringLiteral("1999-0001"), none);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Протокола 1999-0001 нет в журнале")), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(none));
    }
};

QTEST_GUILESS_MAIN(TestProtocolPdf)
#include "tst_protocolpdf.moc"
