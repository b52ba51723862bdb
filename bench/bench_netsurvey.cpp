// A survey of a site whose lines end in serial device servers: 16 lines,
// each a detector simulator with detectors at 3 of the 247 addresses behind
// Debian's ser2net in raw TCP mode on 127.0.0.1, surveyed by bgk with one
// worker per line, against one such line alone (target: at most 1.3 times
// its time).
//
//   bench_netsurvey              --fast (about a minute)
//   bench_netsurvey --schedule   the detectors' schedule (about 6 minutes)
#include "bgkrun.h"
#include "netpeers.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kLines = 16;

QTemporaryDir journalDir;

double timeBgkIn(const QStringList& args, int lines)
{
    return timeBgk(args, lines, journalDir.filePath("journal.sqlite"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool schedule = argc > 1 && QByteArray(argv[1]) == "--schedule";

    std::vector<std::unique_ptr<SimProcess>> sims;
    std::vector<std::unique_ptr<Ser2net>> servers;
    QStringList all{"survey"};
    for (int i = 0; i < kLines; ++i) {
        sims.push_back(std::make_unique<SimProcess>());
        servers.push_back(std::make_unique<Ser2net>());
        const QString a = QString::number(5 + i), b = QString::number(120 + i),
                      c = QString::number(230 + i);
        if (!sims.back()->start({"--device", "740:" + a, "--device", "760:" + b, "--device", "740:" + c}) ||
            !servers.back()->start(sims.back()->linkPath())) {
            std::fprintf(stderr, "line %d: detector-sim or ser2net did not start\n", i + 1);
            return 1;
        }
        all << "-p" << servers.back()->raw();
    }
    QStringList timing;
    if (!schedule)
        timing << "--fast";

    const double one = timeBgkIn(QStringList{"survey", "-p", servers.front()->raw()} + timing, 1);
    std::printf("one line behind a device server, 1..247%s: %6.1f s\n",
                schedule ? "" : ", --fast", one);
    const double sixteen = timeBgkIn(all + timing, kLines);
    std::printf("%d lines at once, one worker each:        %6.1f s (%.2f times one line; "
                "target: at most 1.3)\n",
                kLines, sixteen, sixteen / one);
    return sixteen / one <= 1.3 ? 0 : 1;
}
