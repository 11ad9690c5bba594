/*
 * Reads signed 32-bit numbers from text, decimal or hexadecimal. ParseNumberOr skips blanks and a
 * sign, picks the base by the prefix and runs one of two digit loops, each of which gives up at
 * the first character that is no digit. A caller cannot tell a fallback from the same number read,
 * so it should pick one that is not a valid value.
 */
#include "db/card/parse_number.h"

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::int32_t ParseNumberOr(std::string_view text, std::int32_t fallback) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size()) return fallback;

    std::size_t hexStart = i;
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
        hexStart = i + 1;
    } else if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hexStart = i + 2;
    }

    if (hexStart != i) {
        std::size_t digits = text.size() - hexStart;
        // A ninth digit would shift the first one out of the 32 bits.
        if (digits == 0 || digits > 8) return fallback;
        std::uint32_t value = 0;
        for (std::size_t k = hexStart; k < text.size(); ++k) {
            int d = HexDigitValue(text[k]);
            if (d < 0) return fallback;
            value = value << 4 | static_cast<std::uint32_t>(d);
        }
        // Eight hex digits cover the whole 32-bit pattern: FFFFFFFF reads as -1.
        if (negative) value = 0u - value;
        return static_cast<std::int32_t>(value);
    }

    std::int64_t value = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
        char c = text[k];
        if (c < '0' || c > '9') return fallback;
        value = value * 10 + (c - '0');
        // 2147483648 is let through here because it is valid after a minus; without one it is
        // refused below. Stopping inside the loop also keeps long input from overflowing value.
        if (value > 2147483648LL) return fallback;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return fallback;
    return static_cast<std::int32_t>(value);
}
