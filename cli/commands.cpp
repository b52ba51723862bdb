#include "commands.h"

#include "convert.h"
#include "exchange.h"
#include "journalseam.h"
#include "platform.h"
#include "seams.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>


namespace {

// The connection window's lists, item by item.
const QStringList kSpeeds{"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
const QStringList kParities{"none", "odd", "even"};
const QStringList kStopBits{"1", "1.5", "2"};

// The pause after each probe of the address search: ten sleeps of 12 ms.
constexpr int kPauseSleeps = 10;
constexpr int kPauseSleepMs = 12;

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

// Every detector this tool knows is a modification 2.
const QString kModification = QStringLiteral("2");

QString deviceName(const LineOptions& line, int address)
{
    return QStringLiteral("%1 address %2").arg(line.port).arg(address);
}

// Why the last exchange brought nothing.
QString silenceReason()
{
    if (!portIsOpen())
        return QStringLiteral("the line went away");
    if (receivedUnfit)
        return QStringLiteral("its reply does not fit the request");
    return QStringLiteral("no reply");
}

// The exit status for the last exchange having brought nothing: a line that
// went away is a port error.
int silenceStatus() { return portIsOpen() ? StatusUnconfirmed : StatusUsage; }

// Progress goes to a person watching, never into a file or a pipe.
class Progress
{
public:
    Progress() : shown_(platform::stderrIsTerminal()) {}
    ~Progress() { clear(); }
    void show(const QString& text)
    {
        if (!shown_)
            return;
        std::fprintf(stderr, "\r%s\x1b[K", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    void clear() { show(QString()); }

private:
    bool shown_;
};

// The line of a command: opened with its settings and timing, closed at the end.
class Session
{
public:
    explicit Session(const LineOptions& line)
    {
        setReplyTiming(line.timing);
        open_ = !Openport(line.settings);
    }
    ~Session() { ClosePort(); }
    bool open() const { return open_; }

private:
    bool open_ = false;
};

QString openFailure(const LineOptions& line)
{
    // The reason on the same line: it may span several.
    return QStringLiteral("%1: cannot open the port (Не удалось открыть порт): %2")
        .arg(line.port, lastOpenFailure().replace(u'\n', u' '));
}

// Runs `body` with the line open; a line that does not open is a port error.
Outcome onLine(const LineOptions& line, const QString& listName, const std::function<void(Outcome&)>& body)
{
    Outcome out;
    out.listName = listName;
    const Session session(line);
    if (!session.open())
        out.fail(StatusUsage, openFailure(line));
    else
        body(out);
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
    if (id.model != Model::None)
        e.serial = id.serialText();
    return e;
}

bool twoDecimals(Model model, ConfigField field)
{
    return model == Model::M760 && field != ConfigField::Range;
}

Record identityRecord(const LineOptions& line, int address, const Identity& id)
{
    Record r{textCell(QStringLiteral("port"), line.port), intCell(QStringLiteral("address"), address)};
    if (id.model == Model::None) {
        r << textCell(QStringLiteral("model"), QStringLiteral("unknown"))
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
    const int baud = baudForSpeedCode(c.interface.word.speedCode);
    r << (baud ? intCell(QStringLiteral("speed"), baud) : noneCell(QStringLiteral("speed")));
    const QString parity = parityWord(c.interface.word.parityCode);
    r << (parity.isEmpty() ? noneCell(QStringLiteral("parity"))
                           : textCell(QStringLiteral("parity"), parity));
    for (const ConfigField f : kConfigFields)
        r << numberCell(fieldName(f), c.value(model, f), twoDecimals(model, f));
}

// Reads the configuration of an identified detector into its record.
void readInto(Record& r, const LineOptions& line, int address, const Identity& id, Outcome& out)
{
    const Configuration c = readConfiguration(static_cast<std::uint8_t>(address), id.model);
    CliEvent e = eventFor(CliEvent::Action::Read, line, address, id);
    for (const ConfigField f : kConfigFields) {
        e.field = f;
        e.replied = f == ConfigField::Range ? c.range.answered : c.limits.answered;
        e.value = numberCell(fieldName(f), c.value(id.model, f), twoDecimals(id.model, f)).text;
        handOverEvent(e);
    }
    if (!c.answered()) {
        out.fail(silenceStatus(), QStringLiteral("%1: model %2 %3 did not answer the reading of its "
                                                 "configuration: %4")
                                      .arg(deviceName(line, address), modelName(id.model),
                                           id.serialText(), silenceReason()));
        return;
    }
    addConfiguration(r, id.model, c);
}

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

// Identifies the detector at `address`; false, with the reason, when none
// of the known models answers there.
bool identified(const LineOptions& line, int address, Identity& id, Outcome& out)
{
    id = identify(static_cast<std::uint8_t>(address));
    if (!id.answered) {
        out.fail(silenceStatus(), QStringLiteral("%1: %2").arg(deviceName(line, address), silenceReason()));
        return false;
    }
    if (id.model == Model::None) {
        out.fail(StatusUnconfirmed, QStringLiteral("%1: answers, but is neither a model 740 nor a "
                                                   "model 760")
                                        .arg(deviceName(line, address)));
        return false;
    }
    return true;
}

Outcome runRead(const Invocation& inv, const LineOptions& line)
{
    return onLine(line, QStringLiteral("detectors"), [&](Outcome& out) {
        for (const int address : inv.addresses) {
            Identity id;
            if (!identified(line, address, id, out))
                continue;
            Record r = identityRecord(line, address, id);
            const int before = out.reasons.size();
            readInto(r, line, address, id, out);
            if (out.reasons.size() == before)
                out.records << r;
        }
    });
}

void writeOne(const Invocation& inv, const LineOptions& line, int address, Outcome& out)
{
    Identity id;
    if (!identified(line, address, id, out))
        return;
    const std::uint8_t mba = static_cast<std::uint8_t>(address);
    const QString device =
        QStringLiteral("%1 (model %2 %3)").arg(deviceName(line, address), modelName(id.model), id.serialText());
    // The range the detector holds now scales the per-mille values of a model
    // 760, as on its panel, even when the range is written too.
    const Configuration before = readConfiguration(mba, id.model);
    if (!before.answered()) {
        out.fail(silenceStatus(), QStringLiteral("%1: did not answer the reading of its "
                                                 "configuration: %2")
                                      .arg(device, silenceReason()));
        return;
    }
    const double range = before.range.range();
    CliEvent e = eventFor(CliEvent::Action::Write, line, address, id);

    // Every value is checked before anything is written to this detector.
    std::optional<ConfigField> refused;
    try {
        refused = firstRefusedValue(id.model, range, inv.values);
    } catch (const ConversionError& error) {
        out.fail(StatusUsage, QStringLiteral("%1: range %2: %3 — nothing written")
                                  .arg(device, FloatToStr(range), error.message()));
        return;
    }
    if (refused) {
        double v = 0;
        for (const auto& [f, value] : inv.values)
            if (f == *refused)
                v = value;
        out.fail(StatusUsage, QStringLiteral("%1: %2 %3: %4 — nothing written")
                                  .arg(device, fieldName(*refused), FloatToStr(v), outOfRangeMessage()));
        return;
    }

    std::vector<ConfigValue> values;
    for (const auto& [field, value] : inv.values) {
        const double v = value;
        values.push_back({field, [] { return true; }, [v] { return v; }});
    }
    const ConfigWriteResult written = writeConfigValues(mba, id.model, range, values);
    const RangeReading rangeBack = readRange(mba, id.model);
    const LimitsReading limitsBack = readLimits(mba, id.model);
    for (const ConfigWrite& w : written.writes) {
        const bool backAnswered = w.field == ConfigField::Range ? rangeBack.answered : limitsBack.answered;
        const std::uint16_t backWord = w.field == ConfigField::Range ? rangeBack.word : limitsBack.word(w.field);
        const bool confirmed = w.echoed && backAnswered && backWord == w.word;
        double asked = 0;
        for (const auto& [f, value] : inv.values)
            if (f == w.field)
                asked = value;
        const bool two = twoDecimals(id.model, w.field);
        const Cell was = numberCell(QStringLiteral("before"), before.value(id.model, w.field), two);
        const Cell back =
            backAnswered ? numberCell(QStringLiteral("read_back"),
                                      configValue(id.model, w.field, backWord, rangeBack.range()), two)
                         : noneCell(QStringLiteral("read_back"));
        Record r = identityRecord(line, address, id);
        r << textCell(QStringLiteral("field"), fieldName(w.field)) << was
          << numberCell(QStringLiteral("value"), asked) << intCell(QStringLiteral("word"), w.word)
          << boolCell(QStringLiteral("echo"), w.echoed) << back
          << boolCell(QStringLiteral("confirmed"), confirmed);
        out.records << r;

        e.field = w.field;
        e.before = was.text;
        e.value = FloatToStr(asked);
        e.word = w.word;
        e.readBack = back.text;
        e.confirmed = confirmed;
        handOverEvent(e);
        if (confirmed)
            continue;
        QString why;
        if (!w.echoed)
            why = QStringLiteral("no echo of the write");
        else if (!backAnswered)
            why = QStringLiteral("no reply to the read-back");
        else
            why = QStringLiteral("read back %1, written %2").arg(backWord).arg(w.word);
        if (!portIsOpen()) {
            out.fail(StatusUsage, QStringLiteral("%1: %2 not confirmed: the line went away").arg(device, fieldName(w.field)));
            return;
        }
        out.fail(StatusUnconfirmed,
                 QStringLiteral("%1: %2 not confirmed: %3").arg(device, fieldName(w.field), why));
    }
}

Outcome runWrite(const Invocation& inv, const LineOptions& line)
{
    return onLine(line, QStringLiteral("writes"), [&](Outcome& out) {
        for (const int address : inv.addresses) {
            writeOne(inv, line, address, out);
            if (!portIsOpen())
                break;
        }
    });
}

Outcome runSetInterface(const Invocation& inv, const LineOptions& line)
{
    const int address = inv.addresses.value(0);
    InterfaceWord word;
    word.address = static_cast<std::uint8_t>(inv.newAddress.value_or(address));
    const int speedItem = inv.newSpeedItem.value_or(line.settings.speed);
    const int parityItem = inv.newParityItem.value_or(line.settings.parity);
    word.speedCode = static_cast<std::uint8_t>(speedCodeForItem(speedItem));
    word.parityCode = static_cast<std::uint8_t>(parityCodeForItem(parityItem));
    if (word.speedCode == 0) {
        Outcome out;
        out.listName = QStringLiteral("writes");
        out.fail(StatusUsage, QStringLiteral("%1: a detector cannot be set to %2 bit/s; give "
                                             "--new-speed")
                                  .arg(deviceName(line, address), kSpeeds.value(speedItem)));
        return out;
    }
    return onLine(line, QStringLiteral("writes"), [&](Outcome& out) {
        const std::uint16_t value = joinInterfaceWord(word);
        writeRegister(static_cast<std::uint8_t>(address), MBAWord, value);
        // Only the whole echo of the request confirms the change.
        const bool confirmed = echoChecksumMatches();
        out.records << Record{textCell(QStringLiteral("port"), line.port),
                              intCell(QStringLiteral("address"), address),
                              intCell(QStringLiteral("new_address"), word.address),
                              intCell(QStringLiteral("speed"), baudForSpeedCode(word.speedCode)),
                              textCell(QStringLiteral("parity"), parityWord(word.parityCode)),
                              intCell(QStringLiteral("word"), value),
                              boolCell(QStringLiteral("confirmed"), confirmed)};
        CliEvent e = eventFor(CliEvent::Action::SetInterface, line, address, Identity{});
        e.newAddress = word.address;
        e.newSpeed = baudForSpeedCode(word.speedCode);
        e.newParityItem = parityItem;
        e.word = value;
        e.confirmed = confirmed;
        handOverEvent(e);
        if (!confirmed)
            out.fail(silenceStatus(), QStringLiteral("%1: the change of address, speed and parity "
                                                     "is not confirmed: %2")
                                          .arg(deviceName(line, address), silenceReason()));
    });
}

// The options that make a line, as a worker of a survey is given them.
QStringList lineArguments(const LineOptions& line)
{
    QStringList args{QStringLiteral("--port"), line.port, QStringLiteral("--speed"),
                     kSpeeds.value(line.settings.speed), QStringLiteral("--parity"),
                     kParities.value(line.settings.parity), QStringLiteral("--stop-bits"),
                     kStopBits.value(line.settings.stopBits)};
    if (line.timing.early)
        args << QStringLiteral("--fast") << QStringLiteral("--timeout")
             << QString::number(line.timing.timeoutMs);
    return args;
}

// A record of a worker's JSON, in the columns and formats of this process.
Record recordFromJson(const QJsonObject& o)
{
    static const QStringList order{"port", "address", "model", "modification", "serial",
                                   "speed", "parity", "range", "limit1", "limit2", "magcal"};
    const bool m760 = o.value(QStringLiteral("model")).toString() == QStringLiteral("760");
    Record r;
    for (const QString& key : order) {
        if (!o.contains(key))
            continue;
        const QJsonValue v = o.value(key);
        if (v.isNull())
            r << noneCell(key);
        else if (v.isString())
            r << textCell(key, v.toString());
        else if (key == QStringLiteral("address") || key == QStringLiteral("speed"))
            r << intCell(key, v.toInt());
        else
            r << numberCell(key, v.toDouble(), m760 && key != QStringLiteral("range"));
    }
    return r;
}

// A survey of several lines at once: one worker process per line, each this
// program surveying its one line, their inventories joined in line order.
Outcome runSurveyWorkers(const Invocation& inv, const QString& program)
{
    Outcome out;
    out.listName = QStringLiteral("detectors");
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < inv.lines.size(); ++i) {
        auto p = std::make_unique<QProcess>();
        p->setStandardOutputFile(dir.filePath(QStringLiteral("out%1").arg(i)));
        p->setStandardErrorFile(dir.filePath(QStringLiteral("err%1").arg(i)));
        p->start(program, QStringList{QStringLiteral("survey")} + lineArguments(inv.lines[i]) +
                              QStringList{QStringLiteral("--from"), QString::number(inv.first),
                                          QStringLiteral("--to"), QString::number(inv.last),
                                          QStringLiteral("--json")});
        workers.push_back(std::move(p));
    }
    Progress progress;
    for (int i = 0; i < inv.lines.size(); ++i) {
        QProcess& p = *workers[i];
        progress.show(QStringLiteral("surveying %1 lines at once").arg(inv.lines.size()));
        const bool ended = p.waitForFinished(-1);
        const LineOptions& line = inv.lines[i];
        QFile outFile(dir.filePath(QStringLiteral("out%1").arg(i)));
        outFile.open(QIODevice::ReadOnly);
        const QJsonObject top = QJsonDocument::fromJson(outFile.readAll()).object();
        if (!ended || p.exitStatus() != QProcess::NormalExit || top.isEmpty()) {
            out.fail(StatusUsage, QStringLiteral("%1: the survey of this line failed").arg(line.port));
            continue;
        }
        for (const QJsonValue& d : top.value(QStringLiteral("detectors")).toArray())
            out.records << recordFromJson(d.toObject());
        for (const QJsonValue& reason : top.value(QStringLiteral("reasons")).toArray())
            out.reasons << reason.toString();
        out.status = qMax(out.status, top.value(QStringLiteral("status")).toInt());
    }
    return out;
}

std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

struct CommandInfo
{
    QString name;
    QString summary;
};

const QList<CommandInfo> kCommands{
    {"scan", "list the detectors that answer in a range of addresses"},
    {"read", "identity and configuration of the detector at an address"},
    {"write", "set range, thresholds or magnetic-calibration concentration, then read back"},
    {"set-interface", "change a detector's address, speed and parity"},
    {"survey", "scan one or several lines at once and read every detector found"},
};

void addLineOptions(QCommandLineParser& p, bool severalPorts)
{
    p.addOption({{"p", "port"},
                 severalPorts ? "A line: Com1..Com9 or a device path; repeat for several lines "
                                "surveyed at once (default Com4)."
                              : "The line: Com1..Com9 or a device path (default Com4).",
                 "port"});
    p.addOption({"speed", "Line speed, 1200..115200 bit/s (default 19200).", "baud"});
    p.addOption({"parity", "none, odd or even (default even).", "parity"});
    p.addOption({"stop-bits", "1, 1.5 or 2 (default 1).", "n"});
    p.addOption({"fast", "Take each reply as soon as it is in and give up on a silent detector "
                         "after --timeout, instead of the detectors' schedule of about 0.66 s "
                         "per silent address. The same requests are sent."});
    p.addOption({"timeout", "With --fast: milliseconds to wait for a reply (default 100).", "ms"});
    p.addOption({"json", "Print JSON."});
    p.addOption({"csv", "Print CSV."});
    p.addOption({{"h", "help"}, "Show this help."});
}

void addCommandOptions(QCommandLineParser& p, const QString& command)
{
    if (command == QStringLiteral("scan") || command == QStringLiteral("survey")) {
        p.addOption({"from", "First address (default 1).", "address"});
        p.addOption({"to", "Last address (default 247).", "address"});
    }
    if (command == QStringLiteral("read"))
        p.addOption({{"a", "address"}, "The detector's address, 1..247.", "address"});
    if (command == QStringLiteral("write")) {
        p.addOption({{"a", "address"}, "Addresses: 2 or 2,5,9 or 10-12.", "list"});
        p.addOption({"range", "Upper limit of the measuring range, %vol.", "value"});
        p.addOption({"limit1", "Threshold 1, %vol.", "value"});
        p.addOption({"limit2", "Threshold 2, %vol.", "value"});
        p.addOption({"magcal", "Gas concentration of the magnetic calibration, %vol.", "value"});
    }
    if (command == QStringLiteral("set-interface")) {
        p.addOption({{"a", "address"}, "The detector's address now, 1..247.", "address"});
        p.addOption({"new-address", "Its new address, 1..247.", "address"});
        p.addOption({"new-speed", "Its new speed, 1200..57600 (default: --speed).", "baud"});
        p.addOption({"new-parity", "Its new parity, none, odd or even (default: --parity).", "parity"});
    }
}

// Words filled into lines of at most 79 characters.
QString wrapped(const QString& text)
{
    QString out, line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > 79) {
            out += line + u'\n';
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return out + line + u'\n';
}

QString commandHelp(const QString& command)
{
    static const QHash<QString, QString> usage{
        {"scan", "bgk scan [--port P] [--from N] [--to M] [line options]"},
        {"read", "bgk read --address N [--port P] [line options]"},
        {"write", "bgk write --address LIST [--range V] [--limit1 V] [--limit2 V] [--magcal V] "
                  "[--port P] [line options]"},
        {"set-interface", "bgk set-interface --address N [--new-address M] [--new-speed B] "
                          "[--new-parity P] [--port P] [line options]"},
        {"survey", "bgk survey [--port P]... [--from N] [--to M] [line options]"},
    };
    static const QHash<QString, QString> notes{
        {"write", "Values use the decimal separator of your locale. The values are written in the "
                  "order range, limit1, limit2, magcal, 300 ms apart, as the panels write them; a "
                  "model 760's thresholds and magnetic-calibration concentration go as per-mille "
                  "of the range it held before. A value no register can hold is refused before "
                  "anything is written to that detector. Then everything is read back; a value is "
                  "confirmed when its echo came and the read-back holds it."},
        {"set-interface", "One write of register 0, confirmed only by the detector's exact "
                          "echo. The detector answers at its new address, speed and parity "
                          "from then on."},
        {"survey", "Several --port options survey their lines at once, one worker each."},
    };
    QCommandLineParser p;
    addLineOptions(p, command == QStringLiteral("survey"));
    addCommandOptions(p, command);
    QString summary;
    for (const CommandInfo& c : kCommands)
        if (c.name == command)
            summary = c.summary;
    summary[0] = summary[0].toUpper();
    QString text = QStringLiteral("Usage: %1\n\n%2.\n").arg(usage.value(command), summary);
    if (notes.contains(command))
        text += u'\n' + wrapped(notes.value(command));
    // The option list of QCommandLineParser, without its own usage line.
    QString options = p.helpText();
    options = options.mid(options.indexOf(QStringLiteral("Options:")));
    text += u'\n' + options;
    text += u'\n' + wrapped(QStringLiteral("Exit status: 0 all confirmed, 1 a detector did not "
                                           "answer or did not confirm, 2 a usage or port error."));
    return text;
}

} // namespace

QString parityWord(int parityCode)
{
    const int item = parityItemForCode(parityCode);
    return item < 0 ? QString() : kParities.value(item);
}

QString fieldName(ConfigField field)
{
    switch (field) {
    case ConfigField::Range: return QStringLiteral("range");
    case ConfigField::Limit1: return QStringLiteral("limit1");
    case ConfigField::Limit2: return QStringLiteral("limit2");
    case ConfigField::MagCal: return QStringLiteral("magcal");
    }
    return QString();
}

int speedItemFor(const QString& text) { return kSpeeds.indexOf(text.trimmed()); }

int parityItemFor(const QString& text) { return kParities.indexOf(text.trimmed().toLower()); }

int stopBitsItemFor(const QString& text)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    return kStopBits.indexOf(t);
}

std::optional<QList<int>> parseAddressList(const QString& text)
{
    QList<int> addresses;
    const QStringList parts = text.split(u',');
    for (const QString& part : parts) {
        const QStringList ends = part.split(u'-');
        if (ends.size() > 2)
            return std::nullopt;
        const std::optional<int> from = wholeNumber(ends.first());
        const std::optional<int> to = wholeNumber(ends.last());
        if (!from || !to || *from > *to || *from < modbus::MinAddress || *to > modbus::MaxAddress)
            return std::nullopt;
        for (int a = *from; a <= *to; ++a)
            if (!addresses.contains(a))
                addresses << a;
    }
    return addresses;
}

LineOptions lineFor(const QString& port, const LineOptions& base)
{
    LineOptions line = base;
    line.port = port;
    line.settings.device.clear();
    const QString t = port.trimmed();
    if (t.size() == 4 && t.startsWith(QStringLiteral("com"), Qt::CaseInsensitive) && t[3] >= u'1' &&
        t[3] <= u'9')
        line.settings.port = t[3].digitValue() - 1;
    else
        line.settings.device = port;
    return line;
}

QString helpText(const QString& command)
{
    if (!command.isEmpty())
        return commandHelp(command);
    QString text = QStringLiteral(
        "Usage: bgk COMMAND [options]\n\n"
        "Service of model 740 and model 760 gas detectors on RS-485 lines (Modbus RTU).\n\n"
        "Commands:\n");
    for (const CommandInfo& c : kCommands)
        text += QStringLiteral("  %1%2\n").arg(c.name.leftJustified(15), c.summary);
    text += QStringLiteral(
        "\n'bgk COMMAND --help' lists the options of a command. Output is an aligned table, or\n"
        "JSON with --json, or CSV with --csv; progress goes to the terminal only.\n"
        "Exit status: 0 all confirmed, 1 a detector did not answer or did not confirm, 2 a\n"
        "usage or port error; a failure prints one line naming the line and the address.\n");
    return text;
}

Parsed parseCommandLine(const QStringList& arguments)
{
    Parsed parsed;
    Invocation& inv = parsed.invocation;
    if (arguments.isEmpty() || arguments.first() == QStringLiteral("--help") ||
        arguments.first() == QStringLiteral("-h") || arguments.first() == QStringLiteral("help")) {
        inv.help = true;
        if (arguments.isEmpty())
            parsed.error = QStringLiteral("no command given");
        return parsed;
    }
    inv.command = arguments.first();
    bool known = false;
    for (const CommandInfo& c : kCommands)
        known = known || c.name == inv.command;
    if (!known) {
        parsed.error = QStringLiteral("unknown command '%1'").arg(inv.command);
        inv.command.clear();
        return parsed;
    }
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addLineOptions(p, inv.command == QStringLiteral("survey"));
    addCommandOptions(p, inv.command);
    if (!p.parse(QStringList{QStringLiteral("bgk")} + arguments.mid(1))) {
        parsed.error = p.errorText();
        return parsed;
    }
    if (p.isSet(QStringLiteral("help"))) {
        inv.help = true;
        return parsed;
    }
    if (!p.positionalArguments().isEmpty()) {
        parsed.error = QStringLiteral("unexpected argument '%1'").arg(p.positionalArguments().first());
        return parsed;
    }
    const auto fail = [&parsed](const QString& e) {
        parsed.error = e;
        return parsed;
    };

    if (p.isSet(QStringLiteral("json")) && p.isSet(QStringLiteral("csv")))
        return fail(QStringLiteral("--json and --csv exclude each other"));
    inv.format = p.isSet(QStringLiteral("json"))  ? OutputFormat::Json
                 : p.isSet(QStringLiteral("csv")) ? OutputFormat::Csv
                                                  : OutputFormat::Table;

    LineOptions base;
    if (p.isSet(QStringLiteral("speed"))) {
        base.settings.speed = speedItemFor(p.value(QStringLiteral("speed")));
        if (base.settings.speed < 0)
            return fail(QStringLiteral("--speed: one of %1").arg(kSpeeds.join(u' ')));
    }
    if (p.isSet(QStringLiteral("parity"))) {
        base.settings.parity = parityItemFor(p.value(QStringLiteral("parity")));
        if (base.settings.parity < 0)
            return fail(QStringLiteral("--parity: none, odd or even"));
    }
    if (p.isSet(QStringLiteral("stop-bits"))) {
        base.settings.stopBits = stopBitsItemFor(p.value(QStringLiteral("stop-bits")));
        if (base.settings.stopBits < 0)
            return fail(QStringLiteral("--stop-bits: 1, 1.5 or 2"));
    }
    base.timing.early = p.isSet(QStringLiteral("fast"));
    if (p.isSet(QStringLiteral("timeout"))) {
        const std::optional<int> t = wholeNumber(p.value(QStringLiteral("timeout")));
        if (!t || *t < 1 || *t > 60000)
            return fail(QStringLiteral("--timeout: milliseconds, 1..60000"));
        if (!base.timing.early)
            return fail(QStringLiteral("--timeout goes with --fast"));
        base.timing.timeoutMs = *t;
    }
    QStringList ports = p.values(QStringLiteral("port"));
    if (ports.isEmpty())
        ports << kDefaultPort;
    if (ports.size() > 1 && inv.command != QStringLiteral("survey"))
        return fail(QStringLiteral("--port: one line only; survey takes several"));
    for (const QString& port : ports) {
        if (port.trimmed().isEmpty())
            return fail(QStringLiteral("--port: empty"));
        for (const LineOptions& l : inv.lines)
            if (l.port == port)
                return fail(QStringLiteral("--port %1 given twice").arg(port));
        inv.lines << lineFor(port, base);
    }

    const auto address = [&p](const QString& name) -> std::optional<int> {
        const std::optional<int> a = wholeNumber(p.value(name));
        if (!a || *a < modbus::MinAddress || *a > modbus::MaxAddress)
            return std::nullopt;
        return a;
    };
    if (inv.command == QStringLiteral("scan") || inv.command == QStringLiteral("survey")) {
        if (p.isSet(QStringLiteral("from"))) {
            const auto a = address(QStringLiteral("from"));
            if (!a)
                return fail(QStringLiteral("--from: an address 1..247"));
            inv.first = *a;
        }
        if (p.isSet(QStringLiteral("to"))) {
            const auto a = address(QStringLiteral("to"));
            if (!a)
                return fail(QStringLiteral("--to: an address 1..247"));
            inv.last = *a;
        }
        if (inv.last < inv.first)
            return fail(QStringLiteral("--to comes before --from"));
        return parsed;
    }

    if (!p.isSet(QStringLiteral("address")))
        return fail(QStringLiteral("--address is needed"));
    if (inv.command == QStringLiteral("write")) {
        const auto list = parseAddressList(p.value(QStringLiteral("address")));
        if (!list)
            return fail(QStringLiteral("--address: addresses 1..247, as 2 or 2,5,9 or 10-12"));
        inv.addresses = *list;
        for (const ConfigField f : kConfigFields) {
            if (!p.isSet(fieldName(f)))
                continue;
            try {
                inv.values.push_back({f, StrToFloat(p.value(fieldName(f)))});
            } catch (const ConversionError&) {
                return fail(QStringLiteral("--%1: '%2' is not a number (decimal separator '%3')")
                                .arg(fieldName(f), p.value(fieldName(f)))
                                .arg(decimalSeparator()));
            }
        }
        if (inv.values.empty())
            return fail(QStringLiteral("nothing to write: give --range, --limit1, --limit2 or --magcal"));
        return parsed;
    }
    const auto a = address(QStringLiteral("address"));
    if (!a)
        return fail(QStringLiteral("--address: one address 1..247"));
    inv.addresses = {*a};
    if (inv.command == QStringLiteral("set-interface")) {
        if (p.isSet(QStringLiteral("new-address"))) {
            const auto n = address(QStringLiteral("new-address"));
            if (!n)
                return fail(QStringLiteral("--new-address: an address 1..247"));
            inv.newAddress = *n;
        }
        if (p.isSet(QStringLiteral("new-speed"))) {
            const int item = speedItemFor(p.value(QStringLiteral("new-speed")));
            if (item < 0 || speedCodeForItem(item) == 0)
                return fail(QStringLiteral("--new-speed: one of 1200 2400 4800 9600 19200 38400 57600"));
            inv.newSpeedItem = item;
        }
        if (p.isSet(QStringLiteral("new-parity"))) {
            const int item = parityItemFor(p.value(QStringLiteral("new-parity")));
            if (item < 0)
                return fail(QStringLiteral("--new-parity: none, odd or even"));
            inv.newParityItem = item;
        }
        if (!inv.newAddress && !inv.newSpeedItem && !inv.newParityItem)
            return fail(QStringLiteral("nothing to change: give --new-address, --new-speed or --new-parity"));
    }
    return parsed;
}

Outcome runCommand(const Invocation& inv, const QString& program)
{
    // No one to show a message box to: each command gives its own reasons,
    // and there are no window messages to let through.
    seams::hooks().errorBox = [](const QString&) {};
    seams::hooks().errorBoxWithReason = [](const QString&, const QString&) {};
    seams::hooks().infoBox = [](const QString&) {};
    seams::hooks().processMessages = [] {};

    const LineOptions& line = inv.lines.first();
    if (inv.command == QStringLiteral("scan"))
        return runScanOrSurvey(inv, line, false);
    if (inv.command == QStringLiteral("survey"))
        return inv.lines.size() > 1 ? runSurveyWorkers(inv, program) : runScanOrSurvey(inv, line, true);
    if (inv.command == QStringLiteral("read"))
        return runRead(inv, line);
    if (inv.command == QStringLiteral("write"))
        return runWrite(inv, line);
    return runSetInterface(inv, line);
}

QString renderOutcome(const Invocation& inv, const Outcome& outcome)
{
    switch (inv.format) {
    case OutputFormat::Json:
        return renderJson(inv.command, outcome.status, outcome.reasons, outcome.listName, outcome.records);
    case OutputFormat::Csv: return renderCsv(outcome.records);
    case OutputFormat::Table: break;
    }
    return outcome.records.isEmpty() ? QString() : renderTable(outcome.records);
}
