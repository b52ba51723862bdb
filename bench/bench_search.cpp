// What an address search costs when nothing answers.
//
// Runs the search worker over the addresses 1 to N of a pseudo-terminal line
// whose far end never answers, and reports the seconds per address (each
// silent address waits 290 ms after sending, 250 ms for the reply and
// 120 ms of pause: about 0.66 s), the time beyond those waits, and the CPU
// time of the worker thread (small when its waits really sleep instead of
// spinning).
//
//   bench_search [N]      (default 20)
#include "func.h"
#include "ptypeer.h"
#include "seams.h"
#include "search.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::clamp(atoi(argv[1]), 1, 247) : 20;

    PtyPeer peer; // scripted with nothing: it never answers
    if (!peer.isOpen()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
    Fserch = true;

    std::atomic<long long> sleptMs{0};
    seams::hooks().sleep = [&sleptMs](int ms) {
        sleptMs += ms;
        seams::defaultSleep(ms);
    };

    TMyThread worker(QStringLiteral("1"), QString::number(n), PortSettings{});
    // Direct: these run on the worker thread itself, at its start and end.
    double cpuStart = 0;
    double cpuEnd = 0;
    int notFound = 0;
    bool done = false;
    QObject::connect(
        &worker, &QThread::started, &worker, [&cpuStart] { cpuStart = threadCpuMs(); },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &TMyThread::lineAdded, &worker,
        [&notFound, &done](const QString& line) {
            if (line.endsWith(QStringLiteral(": -")))
                ++notFound;
            else if (line == searchDoneLine())
                done = true;
        },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &TMyThread::captionReset, &worker, [&cpuEnd] { cpuEnd = threadCpuMs(); },
        Qt::DirectConnection);

    const auto t0 = std::chrono::steady_clock::now();
    worker.start(QThread::NormalPriority);
    worker.wait();
    const auto t1 = std::chrono::steady_clock::now();

    const double wall = std::chrono::duration<double>(t1 - t0).count();
    const double slept = sleptMs.load() / 1e3;
    std::printf("addresses: %d, listed as not found: %d, search ended: %s, port closed: %s\n", n,
                notFound, done ? "yes" : "no", portIsOpen() ? "no" : "yes");
    std::printf("seconds per address:          %.3f  (schedule: about 0.66)\n", wall / n);
    std::printf("beyond the fixed waits, ms:   %.2f per address\n", (wall - slept) * 1e3 / n);
    const double cpuMs = cpuEnd - cpuStart;
    std::printf("worker CPU time, ms:          %.2f in all, %.2f per address, %.2f %% of the wall "
                "time  (a worker that spun would be near 100 %%; target: under 2 %%)\n",
                cpuMs, cpuMs / n, cpuMs / (wall * 1e3) * 100);
    return done && notFound == n ? 0 : 1;
}
