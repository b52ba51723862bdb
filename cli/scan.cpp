#include "shared.h"

#include "seams.h"

namespace cli {

// The scan of one line: a probe of register 0 at each address as the
// address search makes it, and the identification of each that answers.
QList<std::pair<int, Identity>> scanLine(const LineOptions& line, int first, int last, Outcome& out)
{
    QList<std::pair<int, Identity>> found;
    Progress progress;
    bool unfit = false;
    for (int a = first; a <= last; ++a) {
        progress.show(QStringLiteral("%1: address %2 of %3..%4, %5 found")
                          .arg(line.port)
                          .arg(a)
                          .arg(first)
                          .arg(last)
                          .arg(found.size()));
        const bool answered = probeAddress(static_cast<std::uint8_t>(a));
        unfit = unfit || receivedUnfit;
        if (!portIsOpen()) {
            out.fail(StatusUsage,
                     QStringLiteral("%1: the line went away during the scan, at address %2")
                         .arg(line.port)
                         .arg(a));
            return found;
        }
        if (!line.timing.early)
            for (int i = 0; i < kPauseSleeps; ++i)
                seams::sleep(kPauseSleepMs);
        if (!answered)
            continue;
        found << std::make_pair(a, identify(static_cast<std::uint8_t>(a)));
    }
    CliEvent e = eventFor(CliEvent::Action::Scan, line, 0, Identity{});
    e.first = first;
    e.last = last;
    for (const auto& f : found)
        e.found << f.first;
    handOverEvent(e);
    if (found.isEmpty())
        out.fail(StatusUnconfirmed,
                 QStringLiteral("%1: no detector answered at addresses %2..%3%4")
                     .arg(line.port)
                     .arg(first)
                     .arg(last)
                     .arg(unfit ? QStringLiteral(" (replies that do not fit their requests came)")
                                : QString()));
    return found;
}

Outcome runScanOrSurvey(const Invocation& inv, const LineOptions& line, bool survey)
{
    return onLine(line, QStringLiteral("detectors"), [&](Outcome& out) {
        const auto found = scanLine(line, inv.first, inv.last, out);
        Progress progress;
        for (const auto& [address, id] : found) {
            Record r = identityRecord(line, address, id);
            if (survey && id.model != Model::None && portIsOpen()) {
                progress.show(QStringLiteral("%1: reading address %2").arg(line.port).arg(address));
                readInto(r, line, address, id, out);
            }
            out.records << r;
        }
    });
}

} // namespace cli
