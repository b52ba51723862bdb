// What keeping the service journal costs.
//
// Records N events through the path the windows use (each committed when it
// happens) into a fresh journal, then exports them all to CSV, and reports
// the time per event written and the export time.
//
//   bench_journal [N]      (default 100000)
// The journal is a new SQLite file in a temporary folder, or the database
// BGK_JOURNAL names (its events are added to).
#include "columns.h"
#include "journal.h"
#include "recorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    journal::Location location;
    QString error;
    if (qEnvironmentVariableIsEmpty("BGK_JOURNAL"))
        location.path = dir.filePath(QStringLiteral("journal.sqlite"));
    else if (!journal::Location::fromEnvironment(&location, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("journal: %s\n", qPrintable(location.describe()));
    {
        journal::Recorder recorder(location, {dir.filePath(QStringLiteral("spill"))});
        journal::installSink(&recorder);
        recorder.start();
        journal::setDetector(QStringLiteral("740"), QStringLiteral("LV74055681"));
        std::vector<double> each;
        each.reserve(n);
        QElapsedTimer total;
        total.start();
        QString sent;
        for (int i = 0; i < n; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            // A write is two rows: before its frame leaves, and its outcome.
            if (i % 4 == 0)
                sent = journal::configWriteSent(QStringLiteral("Порог 1"), QStringLiteral("1"),
                                                QStringLiteral("1,5"), 150);
            else if (i % 4 == 1)
                journal::configWrite(QStringLiteral("Порог 1"), QStringLiteral("1"), QStringLiteral("1,5"),
                                     150, QStringLiteral("1,5"), true, sent);
            else
                journal::liveReading(QStringLiteral("2,20"), 2.2);
            each.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        const double seconds = total.elapsed() / 1000.0;
        journal::installSink(nullptr);
        if (recorder.waiting() > 0) {
            std::fprintf(stderr, "journal not written: %s\n", qPrintable(recorder.lastError()));
            return 1;
        }
        std::sort(each.begin(), each.end());
        std::printf("events written: %d in %.2f s\n", n, seconds);
        std::printf("per event, ms: mean %.3f  median %.3f  p99 %.3f  max %.3f  (target: under 1)\n",
                    seconds * 1000 / n, each[each.size() / 2], each[each.size() * 99 / 100], each.back());
    }
    journal::Store store(location);
    if (!store.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(store.error()));
        return 1;
    }
    QFile out(dir.filePath(QStringLiteral("journal.csv")));
    out.open(QIODevice::WriteOnly);
    QElapsedTimer t;
    t.start();
    if (!journal::exportCsv(store, journal::Filter(), &out, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    out.close();
    std::printf("CSV export of all events: %.2f s, %.1f MB  (target: under 2 s)\n", t.elapsed() / 1000.0,
                out.size() / 1e6);
    return 0;
}
