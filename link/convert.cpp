/*
 * Turns text into numbers and back, and reports what cannot be converted. The parsers and divide
 * throw ConversionError instead of returning a substitute value. The floating-point functions
 * share userLocale, so the decimal separator they read is the one they write; StrToInt takes plain
 * ASCII digits and no locale.
 */
#include "convert.h"

#include "seams.h"

#include <cmath>
#include <limits>

#include <QCoreApplication>
#include <QLocale>

namespace {

// What this file says for a person, in the run's language where the program
// loads a translation (bgk); the windows load none and show it as written.
struct ConversionText
{
    Q_DECLARE_TR_FUNCTIONS(Conversion)
};

// Grouping is off both ways: none is written, and text with group separators is refused, not read
// as a larger number.
QLocale userLocale()
{
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

} // namespace

// The base class keeps the text as UTF-8 for what, and message_ keeps the QString for message.
ConversionError::ConversionError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message)
{
}

QString ConversionError::message() const { return message_; }

// Accepts leading spaces, one sign and then digits to the end; a trailing space or a sign alone
// throws.
int StrToInt(const QString& text)
{
    const auto fail = [&text]() {
        return ConversionError(ConversionText::tr("'%1' is not a valid integer value").arg(text));
    };
    int i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    if (i >= text.size())
        throw fail();
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t ch = text.at(i).unicode();
        if (ch < u'0' || ch > u'9')
            throw fail();
        value = value * 10 + (ch - u'0');
        // Checked at each digit, so value cannot overflow however long the text is. The one extra
        // lets 2147483648 through for the sake of -2147483648; without a minus it fails the range
        // check below.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            throw fail();
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        throw fail();
    return static_cast<int>(value);
}

double StrToFloat(const QString& text)
{
    bool ok = false;
    const double value = userLocale().toDouble(text.trimmed(), &ok);
    // Infinity and NaN are refused even where the locale can read them.
    if (!ok || !std::isfinite(value))
        throw ConversionError(
            ConversionText::tr("'%1' is not a valid floating point value").arg(text));
    return value;
}

QChar decimalSeparator()
{
    const QString point = userLocale().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.at(0);
}

// Writes up to 15 significant digits without trailing zeros. Exponents from -5 to 14 give plain
// notation, others the form 1E15. Negative zero equals 0.0 and prints as 0.
QString FloatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0.0)
        return QStringLiteral("0");

    // Round to 15 significant digits first: the rounding may carry into the
    // next power of ten, and the exponent decides the notation.
    const QString text = QString::number(std::fabs(value), 'e', 14);
    const int e = text.indexOf(u'e');
    QString digits = text.left(e).remove(u'.');
    const int exponent = text.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    const QChar separator = decimalSeparator();
    QString result = value < 0 ? QStringLiteral("-") : QString();
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            result += u'0';
            result += separator;
            // For 0.05 the digits are 5 and the exponent -2, so one zero follows the separator.
            result += QString(-exponent - 1, u'0') + digits;
        } else {
            // 1234.5 has exponent 3, so four of its digits 12345 are whole; 100 has the single
            // digit 1 and is filled up with two zeros.
            const int whole = exponent + 1;
            if (digits.size() <= whole) {
                result += digits + QString(whole - digits.size(), u'0');
            } else {
                result += digits.left(whole);
                result += separator;
                result += digits.mid(whole);
            }
        }
    } else {
        result += digits.at(0);
        if (digits.size() > 1) {
            result += separator;
            result += digits.mid(1);
        }
        result += u'E';
        result += QString::number(exponent);
    }
    return result;
}

QString FloatToStrF2(double value) { return userLocale().toString(value, 'f', 2); }

double divide(double value, double divisor)
{
    // Negative zero compares equal and throws too.
    if (divisor == 0.0)
        throw ConversionError(ConversionText::tr("Floating point division by zero"));
    return value / divisor;
}

namespace detail {

void reportConversionError(const QString& message) { seams::conversionError(message); }

void reportUnexpected(const char* what) { seams::conversionError(QString::fromUtf8(what)); }

} // namespace detail
