// Numbers as the user types and reads them: decimal text in the system
// locale's format (its decimal separator, no digit grouping), and the one
// way a handler ends when such a text does not convert.
#pragma once

#include <stdexcept>
#include <utility>

#include <QString>

// A number text that does not convert, or a division by zero in a
// conversion. Raised only inside a handler and caught at its edge by guarded().
class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(const QString& message);
    QString message() const;

private:
    QString message_;
};

// A decimal whole number: optional blanks before it, an optional sign, digits.
int StrToInt(const QString& text);
// A decimal number with the system locale's decimal separator.
double StrToFloat(const QString& text);
// The general number format: the shortest text of at most 15 significant
// digits, no trailing zeros, no separator for a whole number; fixed notation
// from 0.00001 up to 15 integer digits, otherwise scientific as in 1E-6.
QString FloatToStr(double value);
// The decimal separator of the user's number format.
QChar decimalSeparator();
// Exactly two decimals.
QString FloatToStrF2(double value);
// value / divisor, raising ConversionError for a zero divisor.
double divide(double value, double divisor);

namespace detail {
void reportConversionError(const QString& message);
void reportUnexpected(const char* what);
} // namespace detail

// Runs a handler body. A failed conversion ends it with the default error
// report and the program goes on; no exception leaves the handler.
template <typename F> void guarded(F&& body)
{
    try {
        std::forward<F>(body)();
    } catch (const ConversionError& e) {
        detail::reportConversionError(e.message());
    } catch (const std::exception& e) {
        detail::reportUnexpected(e.what());
    } catch (...) {
        detail::reportUnexpected("unknown error");
    }
}
