#include "shared.h"

#include "func.h"
#include "registers.h"
#include "seams.h"
#include "text.h"

#include <QHash>

#include <algorithm>
#include <chrono>

namespace cli {

namespace {

// Address, function, byte count, one register, checksum.
constexpr unsigned kProbeReplyLength = 7;

// The probe of the address search at one address, with its pause.
struct Probe
{
    bool answered = false;
    bool unfit = false; // bytes came that do not answer the request
};

Probe probe(int address)
{
    Probe p;
    p.answered = probeAddress(static_cast<std::uint8_t>(address));
    p.unfit = receivedUnfit;
    if (!replyTiming().early)
        for (int i = 0; i < kPauseSleeps; ++i)
            seams::sleep(kPauseSleepMs);
    return p;
}

// What came on the line since the last exchange gave up waiting, read
// before the next request would throw it away unseen: a late reply to the
// last request (it fits), or to an earlier one (it does not).
enum class Linger { Nothing, Fits, Unfit };

Linger linger()
{
    const ReplyTiming timing = replyTiming();
    ReplyTiming now = timing;
    now.timeoutMs = 0; // what is there already, and the rest of a reply under way
    setReplyTiming(now);
    readport(kProbeReplyLength);
    setReplyTiming(timing);
    if (receivedCount > 0)
        return Linger::Fits;
    return receivedUnfit ? Linger::Unfit : Linger::Nothing;
}

// How many times an address is probed on the full schedule while late or
// unfitting replies keep coming around it, before it is said to be in doubt.
constexpr int kMostTries = 3;

constexpr auto kLatestReply = std::chrono::milliseconds(kLatestReplyMs);

// The scan of one line: a probe of register 0 at each address as the
// address search makes it. Each detector that answers is identified and, in
// a survey, read, and its record is out before the next address is probed.
//
// With --fast an address that gave no reply in time is not yet silent: its
// reply may come late, into a later exchange, which then does not fit. When
// one does not fit, every address that was silent within the time a late
// reply could take is probed again on the full schedule, and so is the
// troubled address. At the scan's end, where late replies would come into
// no exchange, one last probe waits for them.
// Addresses whose replies still do not fit are said, with status 1.
void scanLine(const LineOptions& line, int first, int last, bool survey, Outcome& out)
{
    using Clock = std::chrono::steady_clock;
    Progress progress;
    QList<int> found;
    QList<int> unfit; // addresses whose replies did not fit on the full schedule
    QHash<int, int> tries; // --fast: probes of an address again on the full schedule
    QList<std::pair<int, Clock::time_point>> silent; // --fast: no reply in time, probed then
    int scanned = first - 1;
    const auto take = [&](int a) {
        found << a;
        const Identity id = identifyAt(a);
        if (!id.answered)
            out.fail(silenceStatus(),
                     Text::tr("%1: answered the probe, but not the identification: %2")
                         .arg(deviceName(line, a), silenceReason()));
        Record r = identityRecord(line, a, id);
        if (survey && id.model != Model::None && portIsOpen()) {
            progress.show(Text::tr("%1: reading address %2").arg(line.port).arg(a));
            readInto(r, line, a, id, out);
        }
        out.add(r);
    };
    // Probes again, on the full schedule, the addresses that were silent
    // since `since`, and whether it answered.
    const auto again = [&](Clock::time_point since) {
        const auto recent = std::partition(silent.begin(), silent.end(),
                                           [since](const auto& s) { return s.second < since; });
        QList<int> addresses;
        for (auto s = recent; s != silent.end(); ++s)
            addresses << s->first;
        silent.erase(recent, silent.end());
        if (!addresses.isEmpty())
            drainLateReplies();
        for (const int a : addresses) {
            const Clock::time_point sent = Clock::now();
            Probe p = onFullSchedule([a] { return probe(a); });
            // A reply later still than the wait above may have come into
            // this probe: once more, before the address is said.
            if (p.unfit && !p.answered)
                p = onFullSchedule([a] { return probe(a); });
            ++tries[a];
            if (p.answered)
                take(a);
            else if (p.unfit || tries[a] >= kMostTries)
                unfit << a; // the line stayed troubled around it: said, not taken for silent
            else
                silent << std::make_pair(a, sent); // its reply may come later still
        }
    };
    // With --fast: whether a late reply came since the last exchange. One to
    // the last silent probe shows its detector; any other is trouble.
    const auto lateCame = [&] {
        if (!line.timing.early)
            return false;
        const Linger l = linger();
        if (l == Linger::Fits && !silent.isEmpty() &&
            probeFound(bufR[modbus::registerByte(0)], silent.last().first)) {
            const int a = silent.last().first;
            silent.removeLast();
            take(a);
            return false;
        }
        return l != Linger::Nothing;
    };
    for (int a = first; a <= last; ++a) {
        if (stopRequested(
                out, Text::tr("%1: addresses %2..%3 not scanned").arg(line.port).arg(a).arg(last)))
            break;
        progress.show(Text::tr("%1: address %2 of %3..%4, found: %5")
                          .arg(line.port)
                          .arg(a)
                          .arg(first)
                          .arg(last)
                          .arg(found.size()));
        const int misses = earlyMisses();
        bool trouble = lateCame();
        const Clock::time_point sent = Clock::now();
        const Probe p = probe(a);
        scanned = a;
        if (!portIsOpen()) {
            out.fail(StatusUsage, Text::tr("%1: the line went away during the scan, at address %2")
                                      .arg(line.port)
                                      .arg(a));
            return;
        }
        if (p.answered) {
            trouble = lateCame() || trouble;
            take(a);
        } else if (!line.timing.early && p.unfit) {
            unfit << a;
        } else if (line.timing.early) {
            silent << std::make_pair(a, sent);
        }
        if (line.timing.early && (trouble || p.unfit || earlyMisses() != misses))
            again(sent - kLatestReply);
    }
    // Replies to the last probes could still be under way, into no exchange:
    // the last silent address is probed once more, waiting as long as a late
    // reply could take, and what comes into that wait shows them.
    if (line.timing.early && portIsOpen() && !out.stopped && !silent.isEmpty() &&
        silent.last().second > Clock::now() - kLatestReply) {
        const int a = silent.last().first;
        ReplyTiming listen = line.timing;
        listen.timeoutMs = std::max(listen.timeoutMs, int(kLatestReply.count()));
        setReplyTiming(listen);
        const Clock::time_point sent = Clock::now();
        const Probe p = probe(a);
        setReplyTiming(line.timing);
        silent.last().second = sent;
        if (p.answered) {
            silent.removeLast();
            take(a);
        } else if (p.unfit) {
            again(sent - kLatestReply);
        }
    }
    std::sort(found.begin(), found.end());
    std::sort(unfit.begin(), unfit.end());
    unfit.erase(std::unique(unfit.begin(), unfit.end()), unfit.end());
    CliEvent e = eventFor(CliEvent::Action::Scan, line, 0, Identity{});
    e.first = first;
    e.last = scanned;
    e.found = found;
    handOverEvent(e);
    QStringList where;
    for (const int a : unfit)
        where << QString::number(a);
    if (found.isEmpty() && scanned == last)
        out.fail(StatusUnconfirmed,
                 (unfit.isEmpty()
                      ? Text::tr("%1: no detector answered at addresses %2..%3")
                      : Text::tr("%1: no detector answered at addresses %2..%3 (replies that do "
                                 "not fit their requests came)"))
                     .arg(line.port)
                     .arg(first)
                     .arg(last));
    if (!unfit.isEmpty())
        out.fail(StatusUnconfirmed,
                 (unfit.size() > 1
                      ? Text::tr("%1: replies that do not fit their requests at addresses %2: "
                                 "a detector there may have been missed")
                      : Text::tr("%1: replies that do not fit their requests at address %2: a "
                                 "detector there may have been missed"))
                     .arg(line.port, where.join(u',')));
}

} // namespace

Outcome runScanOrSurvey(const Invocation& inv, const LineOptions& line, bool survey)
{
    return onLine(line, QStringLiteral("detectors"),
                  [&](Outcome& out) { scanLine(line, inv.first, inv.last, survey, out); });
}

} // namespace cli
