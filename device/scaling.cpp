/*
 * Converts decimal quantities to 16-bit register words and back; both word functions share one
 * rounding and range check.
 */
#include "scaling.h"

#include "convert.h"

#include <cmath>

namespace {

std::optional<std::uint16_t> registerValue(double product)
{
    // NaN would slip through both comparisons below and reach the cast.
    if (!std::isfinite(product))
        return std::nullopt;
    // The default rounding mode rounds an exact half to the even neighbour.
    const double rounded = std::nearbyint(product);
    // Checked after rounding: 65535.4 still fits, 65535.5 becomes 65536 and is refused.
    if (rounded < 0 || rounded > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(rounded);
}

} // namespace

std::optional<std::uint16_t> hundredthsWord(double value) { return registerValue(value * 100.0); }

std::optional<std::uint16_t> perMilleWord(double value, double range)
{
    return registerValue(divide(value * 1000.0, range));
}

double perMilleValue(std::uint16_t word, double range) { return word * range / 1000.0; }
