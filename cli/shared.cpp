/*
 * Carries what the commands share: it opens the line, runs a command's body on it, closes it
 * again, and turns identities and configurations into records, journal events and messages. With
 * early timing, an identification or reading that gets no answer is repeated once on the full
 * schedule, and a counter tells the scan that this happened. The wording and status of a failure
 * come from the state the last exchange left behind, so they must be asked for before the next
 * one.
 */
#include "shared.h"

#include "exchange.h"
#include "interrupt.h"

#include "platform.h"
#include "seams.h"
#include "text.h"

#include <cstdio>

namespace cli {

// Settings hold positions in these lists, not the values: speed item 3 is "9600", which eventFor
// turns into the number 9600. A changed order would change the meaning of every item.
const QStringList kSpeeds{"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
const QStringList kParities{"none", "odd", "even"};
const QStringList kStopBits{"1", "1.5", "2"};

const QString kDefaultPort = QStringLiteral("Com4");

QString modelName(Model model)
{
    switch (model) {
    case Model::M740: return QStringLiteral("740");
    case Model::M760: return QStringLiteral("760");
    case Model::None: break;
    }
    return QString();
}

namespace {

// Every detector this tool knows is a modification 2.
const QString kModification = QStringLiteral("2");

} // namespace

QString deviceName(const LineOptions& line, int address)
{
    return Text::tr("%1 address %2").arg(line.port).arg(address);
}

QString deviceName(const LineOptions& line, int address, const Identity& id)
{
    return Text::tr("%1 (model %2 %3)")
        .arg(deviceName(line, address), modelName(id.model), id.serialText());
}

// The order goes from the broadest cause to the narrowest: a closed port explains everything after
// it, and "no reply" is left when nothing else was noted.
QString silenceReason()
{
    if (!portIsOpen())
        return Text::tr("the line went away");
    if (!lineFault().isEmpty())
        return lineFault();
    if (receivedUnfit)
        return Text::tr("its reply does not fit the request");
    return Text::tr("no reply");
}

// A line that is gone gives the usage status, as a port that cannot be opened does; silence on an
// open line is merely unconfirmed.
int silenceStatus() { return portIsOpen() ? StatusUnconfirmed : StatusUsage; }

Progress::Progress() : shown_(platform::stderrIsTerminal()) {}

void Progress::show(const QString& text)
{
    // Progress rewrites one terminal line, which would only clutter a redirected stderr.
    if (!shown_)
        return;
    platform::rewriteLine(stderr, text);
}

namespace {

// The line of a command: opened with its settings and timing, closed at the end.
class Session
{
public:
    explicit Session(const LineOptions& line)
    {
        // The timing is set before the port is opened, so it already holds for the first exchange.
        // Openport returns true on failure, hence the negation.
        setReplyTiming(line.timing);
        open_ = !Openport(line.settings);
    }
    // Runs however the body ends, and also after a failed opening.
    ~Session() { ClosePort(); }
    bool open() const { return open_; }

private:
    bool open_ = false;
};

QString openFailure(const LineOptions& line)
{
    // The reason on the same line: it may span several.
    return Text::tr("%1: cannot open the port: %2")
        .arg(line.port, lastOpenFailure().replace(u'\n', u' '));
}

} // namespace

Outcome onLine(const LineOptions& line, const QString& listName, const std::function<void(Outcome&)>& body)
{
    Outcome out;
    out.listName = listName;
    const Session session(line);
    if (!session.open())
        out.fail(StatusUsage, openFailure(line));
    else
        body(out);
    // Notices are collected on both paths, while the session still exists; the port is closed only
    // on return.
    out.warnings << takeLineNotices();
    return out;
}

CliEvent eventFor(CliEvent::Action action, const LineOptions& line, int address, const Identity& id)
{
    CliEvent e;
    e.action = action;
    e.port = line.port;
    e.speed = kSpeeds.value(line.settings.speed).toInt();
    e.parityItem = line.settings.parity;
    e.address = address;
    e.model = id.model;
    // Without a known model the serial stays unset, as in a scan's event, which is about no single
    // detector.
    if (id.model != Model::None)
        e.serial = id.serialText();
    return e;
}

bool twoDecimals(Model model, ConfigField field)
{
    return model == Model::M760 && field != ConfigField::Range;
}

// Both branches give the same five cells in the same order, so the columns of a list match whether
// or not the model is known.
Record identityRecord(const LineOptions& line, int address, const Identity& id)
{
    Record r{textCell(QStringLiteral("port"), line.port), intCell(QStringLiteral("address"), address)};
    if (id.model == Model::None) {
        // A device that answered the identification as neither model, or
        // none that answered it at all.
        r << (id.answered ? wordCell(QStringLiteral("model"), QStringLiteral("unknown"))
                          : noneCell(QStringLiteral("model")))
          << noneCell(QStringLiteral("modification")) << noneCell(QStringLiteral("serial"));
    } else {
        r << textCell(QStringLiteral("model"), modelName(id.model))
          << textCell(QStringLiteral("modification"), kModification)
          << textCell(QStringLiteral("serial"), id.serialText());
    }
    return r;
}

void addConfiguration(Record& r, Model model, const Configuration& c)
{
    // A speed code without a known baud rate gives 0 and is shown as an empty cell rather than as
    // a speed of 0.
    const int baud = baudForSpeedCode(c.interface.word.speedCode);
    r << (baud ? intCell(QStringLiteral("speed"), baud) : noneCell(QStringLiteral("speed")));
    const QString parity = parityWord(c.interface.word.parityCode);
    r << (parity.isEmpty() ? noneCell(QStringLiteral("parity"))
                           : wordCell(QStringLiteral("parity"), parity));
    for (const ConfigField f : kConfigFields)
        r << numberCell(fieldName(f), c.value(model, f), twoDecimals(model, f));
}

// Each field's event is handed over before the answer is judged, so a failed reading also reaches
// the journal, with `replied` false for the part that was silent. The range and the limits answer
// separately. On failure the record keeps only its identity cells.
void readInto(Record& r, const LineOptions& line, int address, const Identity& id, Outcome& out)
{
    const Configuration c = readConfigurationAt(address, id.model);
    CliEvent e = eventFor(CliEvent::Action::Read, line, address, id);
    for (const ConfigField f : kConfigFields) {
        e.field = f;
        e.replied = f == ConfigField::Range ? c.range.answered : c.limits.answered;
        e.value = numberCell(fieldName(f), c.value(id.model, f), twoDecimals(id.model, f)).text;
        handOverEvent(e);
    }
    if (!c.answered()) {
        out.fail(silenceStatus(), Text::tr("%1: model %2 %3 did not answer the reading of its "
                                           "configuration: %4")
                                      .arg(deviceName(line, address), modelName(id.model),
                                           id.serialText(), silenceReason()));
        return;
    }
    addConfiguration(r, id.model, c);
}

// `id` is filled even when the result is false. An unknown model is refused here, so callers that
// go on have a 740 or a 760.
bool identified(const LineOptions& line, int address, Identity& id, Outcome& out)
{
    id = identifyAt(address);
    if (!id.answered) {
        out.fail(silenceStatus(), QStringLiteral("%1: %2").arg(deviceName(line, address), silenceReason()));
        return false;
    }
    if (id.model == Model::None) {
        out.fail(StatusUnconfirmed,
                 Text::tr("%1: answers, but is neither a model 740 nor a model 760")
                     .arg(deviceName(line, address)));
        return false;
    }
    return true;
}

// Spaces around the number are allowed, but the rest must be a number that fits an int: " 12 "
// gives 12, while "12a" and an empty text give nothing.
std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

namespace {

// Only ever grows; scanLine compares its value before and after an address to see whether a repeat
// was needed there.
int misses = 0;

} // namespace

int earlyMisses() { return misses; }

// Blocks for as long as a late reply can take, so that it arrives before the repeated request and
// is not mistaken for its answer.
void drainLateReplies() { seams::sleep(kLatestReplyMs); }

Identity identifyAt(int address)
{
    const auto mba = static_cast<std::uint8_t>(address);
    const Identity id = identify(mba);
    // A device that answered as an unknown model is not asked again; only silence on an open line
    // with early timing is worth a repeat.
    if (id.answered || !replyTiming().early || !portIsOpen())
        return id;
    ++misses;
    drainLateReplies();
    return onFullSchedule([mba] { return identify(mba); });
}

Configuration readConfigurationAt(int address, Model model)
{
    const auto mba = static_cast<std::uint8_t>(address);
    const Configuration c = readConfiguration(mba, model);
    if (c.answered() || !replyTiming().early || !portIsOpen())
        return c;
    ++misses;
    drainLateReplies();
    return onFullSchedule([mba, model] { return readConfiguration(mba, model); });
}

// Asked between steps of work; on true the caller must leave its loop, as another call would add
// the reason again. Lost output ends the run without a reason or a status set here, while an
// interrupt sets both.
bool stopRequested(Outcome& out, const QString& undone)
{
    if (out.outputLost)
        return true;
    if (interrupts::outputGone()) {
        out.outputLost = true;
        return true;
    }
    if (interrupts::count() == 0)
        return false;
    // Whatever failed before, the status says that the run was cut short.
    out.stopped = true;
    out.status = interrupts::status();
    out.reasons << Text::tr("interrupted (%1): %2").arg(Text::tr(interrupts::name()), undone);
    return true;
}

// One interrupt lets the current step finish; a second one asks to stop without waiting for it.
bool stopAtOnce() { return interrupts::count() > 1; }

} // namespace cli
