// What the commands of bgk share: the lists of the connection window, the
// line opened for a command, the naming of a device and of a silence, the
// identity and configuration cells of a record, and the journal event of an
// action. Each command is in a file of its own beside this one.
#pragma once

#include "commands.h"
#include "journalseam.h"

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

namespace cli {

// The connection window's lists, item by item.
extern const QStringList kSpeeds;
extern const QStringList kParities;
extern const QStringList kStopBits;

// The pause after each probe of the address search: ten sleeps of 12 ms.
constexpr int kPauseSleeps = 10;
constexpr int kPauseSleepMs = 12;

extern const QString kDefaultPort;

QString modelName(Model model);
QString deviceName(const LineOptions& line, int address);
// With the identity of the detector there: "Com4 address 9 (model 760 LV…)".
QString deviceName(const LineOptions& line, int address, const Identity& id);
// Why the last exchange brought nothing.
QString silenceReason();
// The exit status for the last exchange having brought nothing: a line that
// went away is a port error.
int silenceStatus();

// Progress goes to a person watching, never into a file or a pipe.
class Progress
{
public:
    Progress();
    ~Progress() { clear(); }
    void show(const QString& text);
    void clear() { show(QString()); }

private:
    bool shown_;
};

// Runs `body` with the line open; a line that does not open is a port error.
Outcome onLine(const LineOptions& line, const QString& listName, const std::function<void(Outcome&)>& body);

CliEvent eventFor(CliEvent::Action action, const LineOptions& line, int address, const Identity& id);
bool twoDecimals(Model model, ConfigField field);
Record identityRecord(const LineOptions& line, int address, const Identity& id);
void addConfiguration(Record& r, Model model, const Configuration& c);
// Reads the configuration of an identified detector into its record.
void readInto(Record& r, const LineOptions& line, int address, const Identity& id, Outcome& out);
// Identifies the detector at `address`; false, with the reason, when none
// of the known models answers there.
bool identified(const LineOptions& line, int address, Identity& id, Outcome& out);
std::optional<int> wholeNumber(const QString& text);

// Runs `exchanges` on the detectors' full schedule, whatever the line's timing.
template <class F>
auto onFullSchedule(F exchanges)
{
    const ReplyTiming saved = replyTiming();
    setReplyTiming(ReplyTiming{});
    auto result = exchanges();
    setReplyTiming(saved);
    return result;
}
// The longest a reply can take on the detectors' schedule: 290 ms after the
// request, then up to 250 ms. Any later one is never taken.
constexpr int kLatestReplyMs = 290 + 250;
// Waits until every reply still under way has come, so that the next
// request throws them away rather than takes one for its answer.
void drainLateReplies();

// With --fast, a reply that came late or did not fit reads as none: these
// exchanges are made again on the full schedule, once the late replies are
// in, before a detector is taken for silent.
Identity identifyAt(int address);
Configuration readConfigurationAt(int address, Model model);
// How many times these had to be made again: a late reply of another
// address may have come into them.
int earlyMisses();

// Whether the run ends before the next detector: a request to stop came, or
// the output cannot be written. For a request, notes in `out` the request
// and what is left undone.
bool stopRequested(Outcome& out, const QString& undone);
// Whether the run ends at the next exchange: a second request came.
bool stopAtOnce();

// The commands.
Outcome runScanOrSurvey(const Invocation& inv, const LineOptions& line, bool survey);
Outcome runSurveyWorkers(const Invocation& inv, const QString& program);
Outcome runRead(const Invocation& inv, const LineOptions& line);
Outcome runWrite(const Invocation& inv, const LineOptions& line);
Outcome runSetInterface(const Invocation& inv, const LineOptions& line);

} // namespace cli
