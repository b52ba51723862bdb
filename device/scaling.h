// Register values computed from decimal quantities typed by the user, and
// back: fixed point x100 (model 740 values, ranges of both models) and
// per-mille of the measuring range (model 760 thresholds, magnetic-
// calibration and applied concentrations).
#pragma once

#include <cstdint>
#include <optional>

// value x 100 rounded half to even; nothing when a register cannot hold it
// (below 0 or above 655.35 after rounding). Never wraps.
std::optional<std::uint16_t> hundredthsWord(double value);

// value x 1000 / range rounded half to even; nothing when a register cannot
// hold it. Throws ConversionError for a range of 0 (a division by zero).
std::optional<std::uint16_t> perMilleWord(double value, double range);

// The %vol a per-mille register value stands for at `range` %vol.
double perMilleValue(std::uint16_t word, double range);
