#include "shared.h"

#include "convert.h"
#include "interrupt.h"
#include "scaling.h"
#include "text.h"

#include <algorithm>
#include <map>

namespace cli {

namespace {

// A detector of the list, identified and read before anything is written
// anywhere, with the register value of each value asked.
struct WritePlan
{
    int address = 0;
    Identity id;
    Configuration before;
    QString device; // for messages
    // The range the per-mille values of a model 760 are converted against:
    // the new one when the call writes the range, else the one it holds.
    double range = 0;
    std::vector<std::pair<ConfigField, std::uint16_t>> words;
    // Thresholds above the range, let through by --force.
    std::vector<UnreachableThreshold> overrides;
    std::uint16_t word(ConfigField field) const
    {
        for (const auto& [f, w] : words)
            if (f == field)
                return w;
        return 0;
    }
};

double askedValue(const Invocation& inv, ConfigField field)
{
    for (const auto& [f, value] : inv.values)
        if (f == field)
            return value;
    return 0;
}

bool asks(const Invocation& inv, ConfigField field)
{
    return std::any_of(inv.values.begin(), inv.values.end(),
                       [field](const auto& v) { return v.first == field; });
}

// Identifies and reads the detector, and converts every value; false, with
// the reason in `out`, when it cannot be written to.
bool planWrite(const Invocation& inv, const LineOptions& line, int address, WritePlan& plan, Outcome& out)
{
    plan.address = address;
    if (!identified(line, address, plan.id, out))
        return false;
    const Identity& id = plan.id;
    plan.device = deviceName(line, address, id);
    plan.before = readConfigurationAt(address, id.model);
    if (!plan.before.answered()) {
        out.fail(silenceStatus(),
                 Text::tr("%1: did not answer the reading of its configuration: %2 — "
                          "nothing written")
                     .arg(plan.device, silenceReason()));
        return false;
    }
    plan.range = plan.before.range.range();
    if (asks(inv, ConfigField::Range)) {
        // As the register will hold it: the per-mille values are read
        // against that.
        if (const auto w = hundredthsWord(askedValue(inv, ConfigField::Range)))
            plan.range = *w / 100.0;
    }
    for (const ConfigField field : kConfigFields) {
        if (!asks(inv, field))
            continue;
        const double value = askedValue(inv, field);
        std::optional<std::uint16_t> word;
        try {
            word = configWord(id.model, field, value, plan.range);
        } catch (const ConversionError& error) {
            out.fail(StatusUsage, Text::tr("%1: range %2: %3 — nothing written")
                                      .arg(plan.device, FloatToStr(plan.range), error.message()));
            return false;
        }
        if (!word) {
            out.fail(StatusUsage, Text::tr("%1: %2 %3: %4 — nothing written")
                                      .arg(plan.device, fieldName(field), FloatToStr(value),
                                           outOfRangeMessage()));
            return false;
        }
        plan.words.push_back({field, *word});
    }
    std::vector<std::pair<ConfigField, double>> asked;
    for (const ConfigField field : kConfigFields)
        if (asks(inv, field))
            asked.push_back({field, askedValue(inv, field)});
    plan.overrides = unreachableThresholds(plan.range, asked);
    if (!plan.overrides.empty() && !inv.force) {
        for (const UnreachableThreshold& t : plan.overrides)
            out.fail(StatusUsage,
                     Text::tr("%1: %2 %3 is above the upper limit of the range, %4: its alarm can "
                              "never go off; --force writes it — nothing written")
                         .arg(plan.device, fieldName(t.field), FloatToStr(t.value), FloatToStr(t.range)));
        return false;
    }
    return true;
}

// Runs the write sequence of these fields; a second request to stop ends it
// before its next write. Each write is in the journal before its frame
// leaves; `sentUids` gets the uid of its row.
std::vector<ConfigWrite> writeFields(const Invocation& inv, const LineOptions& line, const WritePlan& plan,
                                     const QList<ConfigField>& fields,
                                     std::map<ConfigField, QString>& sentUids)
{
    std::vector<ConfigValue> values;
    for (const ConfigField field : fields) {
        const double v = askedValue(inv, field);
        values.push_back({field, [] { return !stopAtOnce(); }, [v] { return v; }});
    }
    const Model model = plan.id.model;
    const auto sending = [&](const ConfigWrite& w) {
        for (const UnreachableThreshold& t : plan.overrides) {
            if (t.field != w.field)
                continue;
            CliEvent o = eventFor(CliEvent::Action::Override, line, plan.address, plan.id);
            o.field = t.field;
            o.value = FloatToStr(t.value);
            o.before = FloatToStr(t.range);
            handOverEvent(o);
        }
        CliEvent e = eventFor(CliEvent::Action::Write, line, plan.address, plan.id);
        e.field = w.field;
        e.before = numberCell(QString(), plan.before.value(model, w.field), twoDecimals(model, w.field)).text;
        e.value = FloatToStr(askedValue(inv, w.field));
        e.word = w.word;
        sentUids[w.field] = handOverSent(e);
    };
    return writeConfigValues(static_cast<std::uint8_t>(plan.address), model, plan.range, values, {}, sending)
        .writes;
}

// Writes the values to one planned detector, reads them back and reports
// each: confirmed when the echo came and the detector holds the register
// value asked.
void writePlanned(const Invocation& inv, const LineOptions& line, const WritePlan& plan, Outcome& out)
{
    const Model model = plan.id.model;
    const std::uint8_t mba = static_cast<std::uint8_t>(plan.address);
    QList<ConfigField> fields;
    for (const auto& [f, w] : plan.words)
        fields << f;
    std::vector<ConfigWrite> written;
    std::map<ConfigField, QString> sentUids;
    QString notWritten; // why the values not written were not
    const bool rangeFirst = model == Model::M760 && fields.contains(ConfigField::Range) && fields.size() > 1;
    if (rangeFirst) {
        // The per-mille values stand for what they should only once the
        // detector holds the new range.
        written = writeFields(inv, line, plan, {ConfigField::Range}, sentUids);
        const RangeReading range = readRange(mba, model);
        if (!written.empty() && written.front().echoed && range.answered &&
            range.word == plan.word(ConfigField::Range))
            for (const ConfigWrite& w : writeFields(inv, line, plan, fields.mid(1), sentUids))
                written.push_back(w);
        else if (!written.empty())
            notWritten = Text::tr("the new range is not confirmed");
    } else {
        written = writeFields(inv, line, plan, fields, sentUids);
    }
    if (notWritten.isEmpty() && written.size() < std::size_t(fields.size()) && stopAtOnce())
        notWritten = Text::tr("interrupted (%1)").arg(Text::tr(interrupts::name()));

    const RangeReading rangeBack = readRange(mba, model);
    const LimitsReading limitsBack = readLimits(mba, model);
    CliEvent e = eventFor(CliEvent::Action::Write, line, plan.address, plan.id);
    bool lineGone = false;
    for (const ConfigField field : fields) {
        const auto w = std::find_if(written.begin(), written.end(),
                                    [field](const ConfigWrite& x) { return x.field == field; });
        const bool sent = w != written.end();
        const bool backAnswered = field == ConfigField::Range ? rangeBack.answered : limitsBack.answered;
        const std::uint16_t backWord = field == ConfigField::Range ? rangeBack.word : limitsBack.word(field);
        const std::uint16_t word = plan.word(field);
        const bool confirmed = sent && w->echoed && backAnswered && backWord == word;
        const double asked = askedValue(inv, field);
        const bool two = twoDecimals(model, field);
        const Cell was = numberCell(QStringLiteral("before"), plan.before.value(model, field), two);
        const Cell back = backAnswered ? numberCell(QStringLiteral("read_back"),
                                                    configValue(model, field, backWord, rangeBack.range()), two)
                                       : noneCell(QStringLiteral("read_back"));
        Record r = identityRecord(line, plan.address, plan.id);
        r << textCell(QStringLiteral("field"), fieldName(field)) << was
          << numberCell(QStringLiteral("value"), asked) << intCell(QStringLiteral("word"), word)
          << (sent ? boolCell(QStringLiteral("echo"), w->echoed) : noneCell(QStringLiteral("echo"))) << back
          << boolCell(QStringLiteral("confirmed"), confirmed);
        out.add(r);
        if (!sent) {
            out.fail(
                StatusUnconfirmed,
                Text::tr("%1: %2 not written: %3").arg(plan.device, fieldName(field), notWritten));
            continue;
        }

        e.field = field;
        e.before = was.text;
        e.value = FloatToStr(asked);
        e.word = word;
        e.readBack = back.text;
        e.confirmed = confirmed;
        e.sentUid = sentUids[field];
        if (w->outcomeUnknown && !backAnswered) {
            // Its row "отправлено" stays without an outcome: none is known.
            out.fail(StatusUnconfirmed,
                     Text::tr("%1: %2: outcome unknown: %3").arg(plan.device, fieldName(field), w->fault));
            continue;
        }
        handOverEvent(e);
        if (confirmed)
            continue;
        QString why;
        if (!w->echoed)
            why = Text::tr("no echo of the write");
        else if (!backAnswered)
            why = Text::tr("no reply to the read-back");
        else
            why = Text::tr("read back %1 (%2), asked %3 (%4)")
                      .arg(back.text)
                      .arg(backWord)
                      .arg(FloatToStr(asked))
                      .arg(word);
        if (!portIsOpen())
            lineGone = true;
        else
            out.fail(StatusUnconfirmed,
                     Text::tr("%1: %2 not confirmed: %3").arg(plan.device, fieldName(field), why));
    }
    if (lineGone)
        out.fail(StatusUsage, Text::tr("%1: not confirmed: the line went away").arg(plan.device));
}

} // namespace

Outcome runWrite(const Invocation& inv, const LineOptions& line)
{
    return onLine(line, QStringLiteral("writes"), [&](Outcome& out) {
        // Every detector is identified and every value converted before the
        // first write: a detector that cannot take them stops the whole call.
        std::vector<WritePlan> plans;
        bool ready = true;
        for (const int address : inv.addresses) {
            if (stopRequested(out, Text::tr("nothing written")))
                return;
            WritePlan plan;
            ready = planWrite(inv, line, address, plan, out) && ready;
            plans.push_back(plan);
            if (!portIsOpen())
                return;
        }
        if (!ready) {
            if (inv.addresses.size() > 1)
                out.reasons << Text::tr("%1: nothing written to any of the %2 detectors")
                                   .arg(line.port)
                                   .arg(inv.addresses.size());
            return;
        }
        // What a stop now would leave undone: this detector and every one
        // after it.
        const auto undone = [&](std::size_t from) {
            if (from + 1 == plans.size())
                return Text::tr("%1 not written").arg(deviceName(line, plans[from].address));
            QStringList addresses;
            for (std::size_t i = from; i < plans.size(); ++i)
                addresses << QString::number(plans[i].address);
            return Text::tr("%1: addresses %2 not written").arg(line.port, addresses.join(QStringLiteral(", ")));
        };
        for (std::size_t i = 0; i < plans.size(); ++i) {
            const WritePlan& plan = plans[i];
            if (stopRequested(out, undone(i)))
                break;
            // The writes, their echoes and the read-back keep the detectors'
            // schedule even with --fast: an echo that came late must not read
            // as a value not taken.
            onFullSchedule([&] {
                writePlanned(inv, line, plan, out);
                return true;
            });
            if (!portIsOpen())
                break;
        }
    });
}

} // namespace cli
