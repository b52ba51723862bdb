#include "shared.h"

#include "convert.h"

#include <algorithm>

namespace cli {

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
        // A second request to stop ends the sequence before its next write.
        values.push_back({field, [] { return !stopAtOnce(); }, [v] { return v; }});
    }
    const ConfigWriteResult written = writeConfigValues(mba, id.model, range, values);
    if (stopAtOnce()) {
        QStringList left;
        for (const auto& [f, value] : inv.values)
            if (std::none_of(written.writes.begin(), written.writes.end(),
                             [f = f](const ConfigWrite& w) { return w.field == f; }))
                left << fieldName(f);
        if (!left.isEmpty())
            stopRequested(out, QStringLiteral("%1: %2 not written").arg(device, left.join(u' ')));
    }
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
            if (stopRequested(out, QStringLiteral("%1 not written").arg(deviceName(line, address))))
                break;
            writeOne(inv, line, address, out);
            if (!portIsOpen())
                break;
        }
    });
}

} // namespace cli
