// The configuration of a detector as the panels show and write it: which
// detector answers at an address, its interface word, range, thresholds and
// magnetic-calibration concentration, and the sequence that writes changed
// values in a fixed order. Shared by the model panels and the command line.
#pragma once

#include "func.h"
#include "registers.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

// The values of the configuration, in the order a write sequence takes them.
enum class ConfigField { Range, Limit1, Limit2, MagCal };
constexpr ConfigField kConfigFields[] = {ConfigField::Range, ConfigField::Limit1,
                                         ConfigField::Limit2, ConfigField::MagCal};

// The wait after each configuration write, before the next request.
constexpr int kConfigWriteWaitMs = 300;

// "Значение вне допустимого диапазона"
QString outOfRangeMessage();

// The register of a configuration value on a model.
std::uint8_t configRegister(Model model, ConfigField field);
// The register value of `value` %vol: x100 for the range and every value of
// a model 740, per-mille of `range` for the other values of a model 760.
// Nothing when a register cannot hold it; throws ConversionError for a
// per-mille value at a range of 0 (a division by zero).
std::optional<std::uint16_t> configWord(Model model, ConfigField field, double value, double range);
// The %vol a register value stands for, the reverse of configWord.
double configValue(Model model, ConfigField field, std::uint16_t word, double range);

// Who answered the identification read at an address.
struct Identity
{
    bool answered = false; // a reply that fits the request came
    Model model = Model::None;
    std::uint16_t serialHigh = 0;
    std::uint16_t serialLow = 0;
    QString serialText() const { return serialNumberText(serialHigh, serialLow); }
};
// The identification read; the reply stays in bufR.
Identity identify(std::uint8_t address);
// The serial number words of an identification reply in bufR.
Identity identityFromReply(bool answered);

// The one-register probe of the address search: the detector answers with
// its own address in the high byte of register 0, byte 3 of the reply. No
// reply leaves that byte 0, which is never a probed address.
bool probeAddress(std::uint8_t address);
// The verdict on byte 3 of a probe's reply.
bool probeFound(std::uint8_t replyByte3, int address);

// The reads of a panel, each one exchange. `answered` says whether a reply
// that fits the request came; without one every word reads 0.
struct InterfaceReading
{
    bool answered = false;
    InterfaceWord word;
};
InterfaceReading readInterfaceWord(std::uint8_t address);

struct RangeReading
{
    bool answered = false;
    std::uint16_t word = 0;   // the range x100
    double range() const { return word / 100.0; }
};
RangeReading readRange(std::uint8_t address, Model model);

struct LimitsReading
{
    bool answered = false;
    std::uint16_t limit1 = 0, limit2 = 0, magCal = 0; // register values
    std::uint16_t word(ConfigField field) const;
};
LimitsReading readLimits(std::uint8_t address, Model model);

// Everything a panel shows, read in the panel's order: interface word,
// range, then the values that a model 760 scales with that range.
struct Configuration
{
    InterfaceReading interface;
    RangeReading range;
    LimitsReading limits;
    bool answered() const { return interface.answered && range.answered && limits.answered; }
    // The register value of a field as read, and the %vol it stands for.
    std::uint16_t word(ConfigField field) const;
    double value(Model model, ConfigField field) const;
};
Configuration readConfiguration(std::uint8_t address, Model model);

// One value for a write sequence. Its mark and its number are looked at
// when its turn comes (the windows let the user type during the sequence).
struct ConfigValue
{
    ConfigField field = ConfigField::Range;
    std::function<bool()> marked;
    std::function<double()> value; // %vol; may throw ConversionError
};

struct ConfigWrite
{
    ConfigField field = ConfigField::Range;
    std::uint8_t reg = 0;
    std::uint16_t word = 0;
    bool echoed = false; // the detector's whole echo of the request came
    // No echo because the connection of a network line dropped after the
    // request went out: whether the detector took the value is not known.
    bool outcomeUnknown = false;
    QString fault; // then: what became of the connection
};

struct ConfigWriteResult
{
    bool refused = false;          // a value no register can hold stopped the sequence
    ConfigField refusedField = ConfigField::Range;
    std::vector<ConfigWrite> writes; // what was sent, in order
};

// Writes each marked value to the detector at `address`, in the order of
// kConfigFields, each one write followed by the fixed wait. Per-mille values
// are scaled with `range`, the range read before the sequence, even when the
// sequence writes a new range first. A value no register can hold is refused
// with the error box "Значение вне допустимого диапазона" and the sequence
// stops there; a ConversionError stops it too. Writes already made stand;
// `written`, when given, is told of each one as it is made, so that they are
// known also when a ConversionError ends the sequence; `sending`, when given,
// of each one just before its frame leaves (echoed not yet known).
ConfigWriteResult writeConfigValues(std::uint8_t address, Model model, double range,
                                    const std::vector<ConfigValue>& values,
                                    const std::function<void(const ConfigWrite&)>& written = {},
                                    const std::function<void(const ConfigWrite&)>& sending = {});

// The first of these values that writeConfigValues would refuse, looked at
// before anything is sent. Throws ConversionError like the sequence.
std::optional<ConfigField> firstRefusedValue(Model model, double range,
                                             const std::vector<std::pair<ConfigField, double>>& values);

// A threshold above the upper limit of the range: no gas the detector
// measures reaches it, so its alarm never goes off. Whoever sets one may mean
// it (a threshold switched off that way): it is written, but never silently;
// the panels ask first, bgk write wants --force.
struct UnreachableThreshold
{
    ConfigField field = ConfigField::Limit1;
    double value = 0; // %vol
    double range = 0; // the upper limit it is above, %vol
};
// The thresholds among `values` above the range the detector holds once they
// are written: the range among them when there is one, else `range`. None
// while that range is not known (0 or less).
std::vector<UnreachableThreshold>
unreachableThresholds(double range, const std::vector<std::pair<ConfigField, double>>& values);
