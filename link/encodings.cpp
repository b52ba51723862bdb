// Conversions between numbers and register bytes.
#include "func.h"

#include <cmath>

// Gathers digits of either case into a 32-bit pattern and hands it back as signed, so "FFFFFFFF"
// gives -1. Blank text, a stray character (the x of "0x1F") and a value above 32 bits all give 0,
// which a caller cannot tell from a real zero.
std::int32_t HexToInt(const QString& str)
{
    // Blanks and control characters at both ends do not count.
    int first = 0;
    int last = str.size() - 1;
    while (first <= last && str.at(first).unicode() <= 0x20)
        ++first;
    while (last >= first && str.at(last).unicode() <= 0x20)
        --last;
    if (first > last)
        return 0;
    std::uint64_t value = 0;
    for (int i = first; i <= last; ++i) {
        const char16_t ch = str.at(i).unicode();
        int digit;
        if (ch >= u'0' && ch <= u'9')
            digit = ch - u'0';
        else if (ch >= u'A' && ch <= u'F')
            digit = ch - u'A' + 10;
        else if (ch >= u'a' && ch <= u'f')
            digit = ch - u'a' + 10;
        else
            return 0;
        value = value * 16 + static_cast<unsigned>(digit);
        // Tested after each digit, so the 64-bit sum cannot overflow however long the text is.
        if (value > 0xFFFFFFFFu)
            return 0;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

int TwoByteToInt(std::uint8_t w1, std::uint8_t w2) { return w1 * 256 + w2; }

std::uint8_t byteToHalfByte1(std::uint8_t bb) { return static_cast<std::uint8_t>(bb >> 4); }

std::uint8_t byteToHalfByte2(std::uint8_t bb) { return static_cast<std::uint8_t>(bb & 0x0F); }

std::uint16_t floatToWord(double c)
{
    const double p = c * 100.0;
    // The product is tested, not c, because a large finite c can become infinite when multiplied.
    if (!std::isfinite(p))
        return 0;
    // Round half to even (the default rounding mode), then keep 16 bits the
    // way a two's complement register would: no clamping.
    double w = std::fmod(std::nearbyint(p), 65536.0);
    // fmod keeps the sign: -1.5 gives -150, which becomes 65386 (0xFF6A). A negative double cast
    // straight to unsigned would be undefined.
    if (w < 0)
        w += 65536.0;
    return static_cast<std::uint16_t>(w);
}

// The high byte: 12.34 becomes 1234, or 0x04D2, and gives 0x04 here and 0xD2 from FloatToByte2.
std::uint8_t FloatToByte1(double c1) { return static_cast<std::uint8_t>(floatToWord(c1) >> 8); }

std::uint8_t FloatToByte2(double c2) { return static_cast<std::uint8_t>(floatToWord(c2) & 0xFF); }

QString serialNumberText(std::uint16_t highWord, std::uint16_t lowWord)
{
    // From 0x8000 up the high word makes the number negative: two words of 0xFFFF give "LV-1".
    const auto n =
        static_cast<std::int32_t>((static_cast<std::uint32_t>(highWord) << 16) | lowWord);
    return QStringLiteral("LV") + QString::number(n);
}
