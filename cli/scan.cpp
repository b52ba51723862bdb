#include "shared.h"

#include "seams.h"

namespace cli {

namespace {

// The scan of one line: a probe of register 0 at each address as the
// address search makes it. Each detector that answers is identified and, in
// a survey, read, and its record is out before the next address is probed.
void scanLine(const LineOptions& line, int first, int last, bool survey, Outcome& out)
{
    Progress progress;
    QList<int> found;
    bool unfit = false;
    int scanned = first - 1;
    for (int a = first; a <= last; ++a) {
        if (stopRequested(out, QStringLiteral("%1: addresses %2..%3 not scanned").arg(line.port).arg(a).arg(last)))
            break;
        progress.show(QStringLiteral("%1: address %2 of %3..%4, %5 found")
                          .arg(line.port)
                          .arg(a)
                          .arg(first)
                          .arg(last)
                          .arg(found.size()));
        const bool answered = probeAddress(static_cast<std::uint8_t>(a));
        scanned = a;
        unfit = unfit || receivedUnfit;
        if (!portIsOpen()) {
            out.fail(StatusUsage,
                     QStringLiteral("%1: the line went away during the scan, at address %2")
                         .arg(line.port)
                         .arg(a));
            return;
        }
        if (!line.timing.early)
            for (int i = 0; i < kPauseSleeps; ++i)
                seams::sleep(kPauseSleepMs);
        if (!answered)
            continue;
        found << a;
        const Identity id = identify(static_cast<std::uint8_t>(a));
        Record r = identityRecord(line, a, id);
        if (survey && id.model != Model::None && portIsOpen()) {
            progress.show(QStringLiteral("%1: reading address %2").arg(line.port).arg(a));
            readInto(r, line, a, id, out);
        }
        out.records << r;
    }
    CliEvent e = eventFor(CliEvent::Action::Scan, line, 0, Identity{});
    e.first = first;
    e.last = scanned;
    e.found = found;
    handOverEvent(e);
    if (found.isEmpty() && scanned == last)
        out.fail(StatusUnconfirmed,
                 QStringLiteral("%1: no detector answered at addresses %2..%3%4")
                     .arg(line.port)
                     .arg(first)
                     .arg(last)
                     .arg(unfit ? QStringLiteral(" (replies that do not fit their requests came)")
                                : QString()));
}

} // namespace

Outcome runScanOrSurvey(const Invocation& inv, const LineOptions& line, bool survey)
{
    return onLine(line, QStringLiteral("detectors"),
                  [&](Outcome& out) { scanLine(line, inv.first, inv.last, survey, out); });
}

} // namespace cli
