/*
 * Converts configuration values between %vol and register words and runs the Modbus exchanges that
 * identify, probe, read and write a detector. A read sends its request, then takes answered() and
 * the words out of the reply buffer shared by all exchanges, so both must be taken before the next
 * request goes out. Register choice and scaling depend on the model, which identify() supplies; on
 * a model 760 the scaling also needs the range. The checks made ahead of a write send nothing.
 */
#include "configuration.h"

#include "exchange.h"
#include "func.h"
#include "scaling.h"
#include "seams.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// What this file says for a person, in the run's language where the program
// loads a translation (bgk); the windows load none and show it as written.
struct ConfigurationText
{
    Q_DECLARE_TR_FUNCTIONS(Configuration)
};

// The range itself is x100 on both models, since it is the base the other values of a model 760
// are scaled against.
bool perMille(Model model, ConfigField field)
{
    return model == Model::M760 && field != ConfigField::Range;
}

} // namespace

QString outOfRangeMessage() { return ConfigurationText::tr("Значение вне допустимого диапазона"); }

std::uint8_t configRegister(Model model, ConfigField field)
{
    // Any model other than 760, Model::None included, gets the registers of a 740. This local does
    // not hide the namespace of the same name: before :: only namespaces and types are looked up.
    const bool m760 = model == Model::M760;
    switch (field) {
    case ConfigField::Range: return m760 ? m760::diapWord : m740::diapWord;
    case ConfigField::Limit1: return m760 ? m760::Limit1 : m740::Limit1;
    case ConfigField::Limit2: return m760 ? m760::Limit2 : m740::Limit2;
    case ConfigField::MagCal: return m760 ? m760::MagCal : m740::MagCal;
    }
    return 0;
}

std::optional<std::uint16_t> configWord(Model model, ConfigField field, double value, double range)
{
    // For a threshold of 1 %vol at a range of 5 %vol, a model 760 gets 200 and a model 740 gets
    // 100.
    return perMille(model, field) ? perMilleWord(value, range) : hundredthsWord(value);
}

double configValue(Model model, ConfigField field, std::uint16_t word, double range)
{
    return perMille(model, field) ? perMilleValue(word, range) : word / 100.0;
}

Identity identityFromReply(bool replied)
{
    Identity id;
    id.answered = replied;
    id.model = identifyModel(bufR);
    // Turns a register number into its place in the reply, which starts at ident::FirstRegister.
    const auto reg = [](std::uint8_t r) { return replyRegister(r - ident::FirstRegister); };
    if (id.model == Model::M740) {
        id.serialHigh = reg(m740::numHi);
        id.serialLow = reg(m740::numLo);
    } else if (id.model == Model::M760) {
        id.serialHigh = reg(m760::numHi);
        id.serialLow = reg(m760::numLo);
    }
    return id;
}

Identity identify(std::uint8_t address)
{
    readIdentification(address);
    return identityFromReply(answered());
}

bool probeFound(std::uint8_t replyByte3, int address) { return replyByte3 == address; }

// answered() is not consulted: the verdict rests on the address byte alone.
bool probeAddress(std::uint8_t address)
{
    readRegisters(address, MBAWord, 1);
    return probeFound(bufR[modbus::registerByte(0)], address);
}

InterfaceReading readInterfaceWord(std::uint8_t address)
{
    InterfaceReading r;
    readRegisters(address, MBAWord, 1);
    r.answered = answered();
    r.word = splitInterfaceWord(bufR[3], bufR[4]);
    return r;
}

RangeReading readRange(std::uint8_t address, Model model)
{
    RangeReading r;
    readRegisters(address, configRegister(model, ConfigField::Range), 1);
    r.answered = answered();
    r.word = replyRegister(0);
    return r;
}

LimitsReading readLimits(std::uint8_t address, Model model)
{
    // One read of three registers: 7, 8, 9 (magnetic calibration, threshold
    // 1, threshold 2) on a model 740, 9, 10, 11 (thresholds 1, 2, magnetic
    // calibration) on a model 760.
    LimitsReading r;
    const std::uint8_t first = model == Model::M760 ? m760::Limit1 : m740::MagCal;
    readRegisters(address, first, 3);
    r.answered = answered();
    const auto at = [first, model](ConfigField f) {
        // The reply is indexed from its first register: threshold 1 is 8 - 7 = 1 on a model 740
        // and 9 - 9 = 0 on a model 760.
        return replyRegister(configRegister(model, f) - first);
    };
    r.limit1 = at(ConfigField::Limit1);
    r.limit2 = at(ConfigField::Limit2);
    r.magCal = at(ConfigField::MagCal);
    return r;
}

std::uint16_t LimitsReading::word(ConfigField field) const
{
    switch (field) {
    case ConfigField::Limit1: return limit1;
    case ConfigField::Limit2: return limit2;
    case ConfigField::MagCal: return magCal;
    case ConfigField::Range: break;
    }
    return 0;
}

std::uint16_t Configuration::word(ConfigField field) const
{
    return field == ConfigField::Range ? range.word : limits.word(field);
}

double Configuration::value(Model model, ConfigField field) const
{
    return configValue(model, field, word(field), range.range());
}

Configuration readConfiguration(std::uint8_t address, Model model)
{
    // A part that brings no reply does not end the reading; the remaining requests are still made,
    // and each part keeps its own answered flag.
    Configuration c;
    c.interface = readInterfaceWord(address);
    c.range = readRange(address, model);
    c.limits = readLimits(address, model);
    return c;
}

ConfigWriteResult writeConfigValues(std::uint8_t address, Model model, double range,
                                    const std::vector<ConfigValue>& values,
                                    const std::function<void(const ConfigWrite&)>& written,
                                    const std::function<void(const ConfigWrite&)>& sending)
{
    ConfigWriteResult result;
    for (const ConfigField field : kConfigFields) {
        // The order of `values` does not matter, and of two entries for one field only the first
        // is used.
        const auto value = std::find_if(values.begin(), values.end(),
                                        [field](const ConfigValue& v) { return v.field == field; });
        if (value == values.end() || !value->marked())
            continue;
        const std::optional<std::uint16_t> word = configWord(model, field, value->value(), range);
        // A value the register cannot hold would arrive wrapped round as
        // another, valid-looking one: never sent.
        if (!word) {
            seams::errorBox(outOfRangeMessage());
            result.refused = true;
            result.refusedField = field;
            return result;
        }
        ConfigWrite write;
        write.field = field;
        write.reg = configRegister(model, field);
        write.word = *word;
        if (sending)
            sending(write);
        writeRegister(address, write.reg, write.word);
        // The outcome is taken before anything else uses the line. A missing echo does not end the
        // sequence: the next field is still tried.
        write.echoed = answered();
        write.outcomeUnknown = !write.echoed && lastRequestOutcomeUnknown();
        if (write.outcomeUnknown)
            write.fault = lineFault();
        result.writes.push_back(write);
        if (written)
            written(write);
        // The wait also follows the last write, so a caller's read-back comes after it too.
        seams::sleep(kConfigWriteWaitMs);
    }
    return result;
}

std::optional<ConfigField> firstRefusedValue(Model model, double range,
                                             const std::vector<std::pair<ConfigField, double>>& values)
{
    // Unlike the sequence, this looks at every entry of a field, marks play no part, and a range
    // among `values` does not change the scale.
    for (const ConfigField field : kConfigFields)
        for (const auto& [f, v] : values)
            if (f == field && !configWord(model, field, v, range))
                return field;
    return std::nullopt;
}

std::vector<UnreachableThreshold>
unreachableThresholds(double range, const std::vector<std::pair<ConfigField, double>>& values)
{
    // A pass of its own, because the range may stand after the thresholds in the list.
    for (const auto& [field, value] : values)
        if (field == ConfigField::Range)
            range = value;
    std::vector<UnreachableThreshold> found;
    // Written as a negation so that a NaN range ends here too.
    if (!(range > 0))
        return found;
    for (const ConfigField field : {ConfigField::Limit1, ConfigField::Limit2})
        for (const auto& [f, value] : values)
            if (f == field && value > range)
                found.push_back({field, value, range});
    return found;
}
