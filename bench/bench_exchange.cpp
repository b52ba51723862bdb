// How much an exchange costs beyond its fixed waits.
//
// Runs N read exchanges against a pseudo-terminal peer that answers at once
// and reports, per exchange, the wall time minus the sleeps the link asked
// for (the overhead of the link itself) and the CPU time of the calling
// thread (small when the waits really sleep instead of spinning).
//
//   bench_exchange [N]      (default 40)
//   bench_exchange N --journal
//                           the same with each reading recorded in a service
//                           journal (a new SQLite file), as the gas
//                           calibration window records its live readings
#include "func.h"
#include "journal.h"
#include "recorder.h"
#include "ptypeer.h"
#include "seams.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Stats
{
    double median, p90, max;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 9 / 10], v.back()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // so that message processing really runs
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 40;
    QTemporaryDir dir;
    std::unique_ptr<journal::Recorder> recorder;
    if (argc > 2 && std::strcmp(argv[2], "--journal") == 0) {
        journal::Location location;
        location.path = dir.filePath(QStringLiteral("journal.sqlite"));
        recorder = std::make_unique<journal::Recorder>(location);
        journal::installSink(recorder.get());
        recorder->start();
        std::printf("journal: %s\n", qPrintable(location.describe()));
    }

    PtyPeer peer;
    if (!peer.isOpen()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
    if (Openport(PortSettings{})) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(peer.slavePath()));
        return 1;
    }

    double slept = 0;
    seams::hooks().sleep = [&slept](int ms) {
        slept += ms;
        seams::defaultSleep(ms);
    };

    const QByteArray reply = QByteArray::fromHex("0103020164b83f");
    std::vector<double> overhead, cpu;
    int failures = 0;
    for (int i = 0; i < n; ++i) {
        peer.script({{reply, 0}});
        slept = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuMs();
        Formin(1, 3, 0, 0, 0, 1);
        writeport(bufT, 8);
        readport(7);
        journal::liveReading(QStringLiteral("3,56"), TwoByteToInt(bufR[3], bufR[4]) / 100.0);
        const double c1 = threadCpuMs();
        const auto t1 = std::chrono::steady_clock::now();
        if (ExitProcedure || receivedCount != 7)
            ++failures;
        const double wall = std::chrono::duration<double, std::milli>(t1 - t0).count();
        overhead.push_back(wall - slept);
        cpu.push_back(c1 - c0);
    }
    ClosePort();
    journal::installSink(nullptr);
    if (recorder && recorder->waiting() > 0) {
        std::fprintf(stderr, "journal not written: %s\n", qPrintable(recorder->lastError()));
        return 1;
    }

    const Stats o = stats(overhead);
    const Stats c = stats(cpu);
    std::printf("exchanges: %d (replies missing: %d)\n", n, failures);
    std::printf("overhead beyond the fixed waits, ms: median %.3f  p90 %.3f  max %.3f  "
                "(target: median under 2)\n",
                o.median, o.p90, o.max);
    std::printf("CPU time per exchange, ms:            median %.3f  p90 %.3f  max %.3f  "
                "(target: under 1)\n",
                c.median, c.p90, c.max);
    return failures == 0 ? 0 : 1;
}
