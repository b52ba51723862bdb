// What the records of visits cost on a large journal: the fleet's list of a
// journal of N events and D detectors (half of them with a protocol, some
// with a location typed), as "Приборы" reads and shows it and as `bgk due`
// reads it; a protocol made from a recorded visit; its PDF.
//
//   bench_records [N [D]]      (default 1000000 events, 5000 detectors)
// The journal is a new SQLite file in a temporary folder, or the database
// BGK_JOURNAL names (which should be empty). Needs a display or
// QT_QPA_PLATFORM=offscreen for the window and the PDF.
#include "books.h"
#include "fleetwindow.h"
#include "protocolpdf.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

namespace {

journal::Event event(journal::Kind kind, int detector, const QDateTime& time)
{
    journal::Event e;
    e.kind = kind;
    e.time = time;
    e.utcOffset = 3 * 3600;
    e.login = QStringLiteral("engineer");
    e.host = QStringLiteral("laptop-%1").arg(detector % 7);
    e.context.port = QStringLiteral("/dev/ttyUSB%1").arg(detector % 4);
    e.context.speed = 19200;
    e.context.parity = QStringLiteral("чет");
    e.context.address = 1 + detector % 247;
    e.context.model = detector % 3 ? QStringLiteral("740") : QStringLiteral("760");
    e.context.modification = QStringLiteral("мод.2");
    e.context.serial = QStringLiteral("LV%1").arg(74000000 + detector);
    e.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return e;
}

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1000, atoi(argv[1])) : 1000000;
    const int detectors = argc > 2 ? std::max(10, atoi(argv[2])) : 5000;
    QTemporaryDir dir;
    journal::Location location;
    QString error;
    if (qEnvironmentVariableIsEmpty("BGK_JOURNAL"))
        location.path = dir.filePath(QStringLiteral("journal.sqlite"));
    else if (!journal::Location::fromEnvironment(&location, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("journal: %s, %d events, %d detectors\n", qPrintable(location.describe()), n, detectors);
    journal::Store store(location);
    if (!store.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(store.error()));
        return 1;
    }
    QElapsedTimer fill;
    fill.start();
    // The events of a year of visits, a batch per transaction; every
    // fourth event a live reading, the others reads and connections.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
    const int batch = 5000;
    QList<journal::Event> rows;
    for (int i = 0; i < n; ++i) {
        const int d = i % detectors;
        const journal::Kind kind = i % 4 == 0 ? journal::Kind::LiveReading
                                   : i % 4 == 1 ? journal::Kind::Connect
                                                : journal::Kind::ConfigRead;
        journal::Event e = event(kind, d, start.addSecs(qint64(i) * 30));
        if (kind == journal::Kind::LiveReading) {
            e.number = 0.01 * (i % 200);
            e.hasNumber = true;
        } else if (kind == journal::Kind::ConfigRead) {
            e.field = QStringLiteral("Порог 1");
            e.value = QStringLiteral("0,44");
        }
        rows << e;
        if (rows.size() == batch || i == n - 1) {
            if (!store.append(rows)) {
                std::fprintf(stderr, "%s\n", qPrintable(store.error()));
                return 1;
            }
            rows.clear();
        }
    }
    std::printf("filled in %.1f s\n", ms(fill) / 1000);

    // A recorded visit of detector 0 at the end, and protocols of half of
    // the fleet (dated over the last 15 months), locations of a tenth.
    QList<journal::Event> visit;
    const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-1800);
    journal::Event range = event(journal::Kind::ConfigRead, 0, at.addSecs(-5));
    range.field = QStringLiteral("Верхний предел диапазона");
    range.value = QStringLiteral("5,00");
    visit << range;
    for (int i = 0; i < 60; ++i) {
        journal::Event e = event(journal::Kind::LiveReading, 0, at.addSecs(2 * i));
        e.number = i < 30 ? 2.31 : 2.0;
        e.hasNumber = true;
        visit << e;
    }
    journal::Event span = event(journal::Kind::GasCalibration, 0, at.addSecs(59));
    span.field = QStringLiteral("концентрация");
    span.value = QStringLiteral("2,00");
    span.outcome = QString::fromUtf8(journal::sentText);
    visit << span;
    std::sort(visit.begin(), visit.end(), [](const journal::Event& a, const journal::Event& b) { return a.time < b.time; });
    if (!store.append(visit))
        return 1;
    records::Books books(&store);
    books.addCylinder({"ПГС-2", "2", "метан", 2.0, 0.02, QDate::currentDate().addYears(1), false, {}, false});
    books.setLimit({"740", 0, 5, records::LimitKind::AbsoluteVol, 0.2});
    QElapsedTimer protocols;
    protocols.start();
    for (int d = 1; d < detectors; d += 2) {
        records::Protocol p;
        p.serial = QStringLiteral("LV%1").arg(74000000 + d);
        p.model = QStringLiteral("740");
        p.date = QDate::currentDate().addDays(-(d % 450));
        p.nextDue = records::nextDue(p.date, 12);
        p.verdict = records::Verdict::Fit;
        if (!books.storeProtocol(&p)) {
            std::fprintf(stderr, "%s\n", qPrintable(books.error()));
            return 1;
        }
        if (d % 10 == 1)
            books.setLocation(p.serial, QStringLiteral("цех %1").arg(d % 17));
    }
    std::printf("%d protocols stored in %.1f s (%.1f ms each, location rows included)\n", detectors / 2,
                ms(protocols) / 1000, ms(protocols) / (detectors / 2));

    // The fleet as bgk due reads it, and as the window shows it.
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        QList<records::FleetRow> fleet;
        if (!books.fleet(QDate::currentDate(), &fleet)) {
            std::fprintf(stderr, "%s\n", qPrintable(books.error()));
            return 1;
        }
        const double read = ms(t);
        FleetWindow window(location);
        t.restart();
        window.reload();
        std::printf("fleet of %lld detectors: read %.0f ms; \"Приборы\" opened and filled %.0f ms\n",
                    qlonglong(fleet.size()), read, ms(t));
    }

    // A protocol from the recorded visit, then its page.
    QElapsedTimer make;
    make.start();
    records::ProtocolInput input;
    input.date = QDate::currentDate();
    records::Visit v;
    books.cylinders(&input.cylinders);
    books.limits(&input.limits);
    books.visit(QStringLiteral("LV%1").arg(74000000), {}, {}, &v);
    records::Protocol p;
    QString refusal;
    if (!records::makeProtocol(v, records::proposePoints(v, input.cylinders), input, &p, &refusal)
        || !books.storeProtocol(&p)) {
        std::fprintf(stderr, "protocol: %s %s\n", qPrintable(refusal), qPrintable(books.error()));
        return 1;
    }
    std::printf("protocol %s made from the visit and stored: %.0f ms\n", qPrintable(p.number), ms(make));
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        if (!writeProtocolPdf(store, p.number, dir.filePath(QStringLiteral("p.pdf")), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("protocol PDF: %.0f ms\n", ms(t));
    }
    return 0;
}
