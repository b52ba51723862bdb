// What a survey of a site costs with bgk, against the detector simulator
// with detectors at 3 of the 247 addresses of each line.
//
// Measures, by running the bgk program as a user does:
//   - a survey of 1..247 on the detectors' schedule, against the time that
//     schedule gives (a silent address: 290 ms after the request, 250 ms for
//     the reply, 120 ms of pause; an answering one: 290 + 5 + 120 ms for the
//     probe, then 290 + 5 ms for each of its four reads);
//   - the same with --fast (target: under 30 s);
//   - two lines surveyed at once, against one line alone (target: the time
//     of one).
//
//   bench_survey            everything (about 10 minutes)
//   bench_survey --fast     only the --fast runs
#include "bgkrun.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QTemporaryDir journalDir;

double timeBgkIn(const QStringList& args, int lines)
{
    return timeBgk(args, lines, journalDir.filePath("journal.sqlite"));
}

// The schedule's time of a survey of 1..247 with `found` detectors.
double scheduleSeconds(int found)
{
    const double silent = 0.290 + 0.250 + 0.120;
    const double answering = 0.290 + 0.005 + 0.120 + 4 * (0.290 + 0.005);
    return (247 - found) * silent + found * answering;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool fastOnly = argc > 1 && QByteArray(argv[1]) == "--fast";

    SimProcess a, b;
    if (!a.start({"--device", "740:5", "--device", "760:120", "--device", "740:240"}) ||
        !b.start({"--device", "760:7", "--device", "740:77", "--device", "760:247"})) {
        std::fprintf(stderr, "detector-sim did not start\n");
        return 1;
    }
    const QStringList one{"survey", "-p", a.linkPath()};
    const QStringList two{"survey", "-p", a.linkPath(), "-p", b.linkPath()};
    const QStringList fast{"--fast"};

    const double fastOne = timeBgkIn(one + fast, 1);
    std::printf("survey 1..247, --fast:            %6.1f s (target: under 30 s)\n", fastOne);
    const double fastTwo = timeBgkIn(two + fast, 2);
    std::printf("two lines at once, --fast:        %6.1f s (one line: %.1f s, %+.1f %%)\n", fastTwo,
                fastOne, 100 * (fastTwo / fastOne - 1));
    if (fastOnly)
        return 0;

    const double expected = scheduleSeconds(3);
    const double scheduled = timeBgkIn(one, 1);
    std::printf("survey 1..247, schedule:          %6.1f s (the schedule's time %.1f s, %+.1f %%)\n",
                scheduled, expected, 100 * (scheduled / expected - 1));
    const double scheduledTwo = timeBgkIn(two, 2);
    std::printf("two lines at once, schedule:      %6.1f s (one line: %.1f s, %+.1f %%)\n",
                scheduledTwo, scheduled, 100 * (scheduledTwo / scheduled - 1));
    return 0;
}
