/*
 * Converts between text and integers. TryStrToInt does the parsing and the range check; StrToInt
 * turns its false into EConvertError, StrToIntDef into the fallback. It writes value only on
 * success.
 */
#include "platform/base/sysutils.h"

#include <cstddef>

#include "platform/base/messages.h"

namespace {

// Gives -1 for a character that is no digit in this base: 'a' is 10 in hex but refused in decimal.
int DigitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

} // namespace

bool TryStrToInt(const std::string& text, std::int32_t& value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;  // only blanks; tabs and other white space are not skipped

    bool hex = false;
    bool negative = false;
    // A sign is looked for only when no hex prefix matched, so "$-1" and "-$1" both fail.
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    const int base = hex ? 16 : 10;
    // Hex is a 32-bit pattern; decimal allows one more for the negative bound.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    std::uint64_t magnitude = 0;
    std::size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        const int d = DigitValue(text[i], base);
        if (d < 0)
            return false;
        // Checking the limit after each digit keeps the 64-bit magnitude from overflowing, however
        // long the text is.
        magnitude = magnitude * base + static_cast<std::uint64_t>(d);
        if (magnitude > limit)
            return false;
    }
    // Refuses empty text, blanks alone, and a bare prefix or sign such as "$" or "-".
    if (digits == 0)
        return false;

    // "$FFFFFFFF" becomes -1. Decimal negates in 64 bits because 2147483648 has no positive 32-bit
    // form.
    if (hex)
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    else
        value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                                   : static_cast<std::int64_t>(magnitude));
    return true;
}

std::int32_t StrToInt(const std::string& text)
{
    std::int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(InvalidIntegerMessage(text));
    return value;
}

std::int32_t StrToIntDef(const std::string& text, std::int32_t fallback)
{
    std::int32_t value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}

std::string IntToStr(std::int64_t value)
{
    return std::to_string(value);
}
