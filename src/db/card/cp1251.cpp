/*
 * Converts between Windows-1251 and UTF-8 and checks UTF-8, one character at a time through its
 * code point. The way to UTF-8 cannot fail, as the table has an entry for every byte of the upper
 * half. The way back refuses the whole text at the first malformed sequence, NUL or character
 * without a byte, rather than putting a substitute in its place.
 */
#include "db/card/cp1251.h"

#include <array>
#include <cstdint>

namespace {

// The characters of bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Writes up to three bytes, enough for the 16-bit entries of the table. 0x0410 takes two: 0xC0 |
// 0x10 and 0x80 | 0x10, that is 0xD0 0x90.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The next character of `utf8` from `i`, or nothing for a malformed sequence
// (overlong forms and surrogates included).
std::optional<char32_t> NextCharacter(std::string_view utf8, std::size_t& i) {
    // Reads without a check, so `i` must be below the size. It moves past the bytes read even on
    // failure.
    const auto lead = static_cast<unsigned char>(utf8[i++]);
    if (lead < 0x80) return lead;
    int more = 0;
    char32_t c = 0;
    // The smallest code point that needs this length. 0xC0 0x80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        more = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3, c = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    for (int k = 0; k < more; ++k) {
        // The text ends in the middle of a character.
        if (i >= utf8.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(utf8[i++]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = c << 6 | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return c;
}

std::optional<char> ByteOf(char32_t c) {
    if (c < 0x80) return static_cast<char>(c);
    // А … я lie in order at 0xC0 … 0xFF; the rest of the upper half is looked up.
    if (c >= 0x0410 && c <= 0x044F) return static_cast<char>(0xC0 + (c - 0x0410));
    // Only the first 64 entries are searched, as the range above covers the rest. 0x0401 is found
    // at index 40 and gives byte 0xA8.
    for (std::size_t i = 0; i < 0x40; ++i) {
        if (kHighHalf[i] == c) return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    Cp1251ToUtf8(bytes, out);
    return out;
}

void Cp1251ToUtf8(std::string_view bytes, std::string& out) {
    // Cleared before reading, so `bytes` must not be a view into `out`. The capacity is kept,
    // which lets a caller reuse one string for many texts.
    out.clear();
    // Two bytes a character is an estimate: some, such as 0x20AC, take three, and the string then
    // grows by itself.
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kHighHalf[b - 0x80]});
    }
}

std::optional<std::string> Utf8ToCp1251(std::string_view utf8) {
    // Never longer than the UTF-8: written in place, cut to length at the end.
    std::string out(utf8.size(), '\0');
    std::size_t length = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // ASCII is copied directly. NUL is kept out of this shortcut so that it reaches the
        // refusal below; in a text field it would cut the text short.
        if (lead != 0 && lead < 0x80) {
            out[length++] = static_cast<char>(lead);
            ++i;
            continue;
        }
        const std::optional<char32_t> c = NextCharacter(utf8, i);
        if (!c || *c == 0) return std::nullopt;
        const std::optional<char> byte = ByteOf(*c);
        if (!byte) return std::nullopt;
        out[length++] = *byte;
    }
    out.resize(length);
    return out;
}

// Empty input is valid, and so is a NUL, which Utf8ToCp1251 refuses. Passing here therefore does
// not mean the text can be converted.
bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (!NextCharacter(bytes, i)) return false;
    }
    return true;
}
