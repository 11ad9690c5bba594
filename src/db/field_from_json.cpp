/*
 * Writes a JSON value into the raw bytes of a card field, with the field's kind selecting the
 * parser. Each helper parses and checks the complete value before it writes anything, which is
 * what keeps the card unchanged on a rejected value. New helpers have to keep that order.
 */
#include "field_from_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "card_fields.h"
#include "cp1251.h"

namespace {

using json = nlohmann::json;

std::uint8_t* At(SettingsEntry_v20& card, const CardField& field) {
    return reinterpret_cast<std::uint8_t*>(&card) + field.offset;
}

// Non-negative integers held as signed are accepted too, since JSON built in code from an int has
// that type. Fractions are refused even when whole, such as 5.0. `max` must fit 32 bits because of
// the final cast.
std::optional<std::uint32_t> Unsigned(const json& value, std::uint64_t max) {
    if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
        return std::nullopt;
    }
    const auto n = value.get<std::uint64_t>();
    if (n > max) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

// "a.b.c.d" or "XX:XX:XX:XX:XX:XX": `count` numbers in `base` between separators.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> SplitBytes(const json& value, char separator, int base, int maxDigits) {
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    std::array<std::uint8_t, N> bytes{};
    const char* p = text.data();
    const char* end = p + text.size();
    for (std::size_t i = 0; i < N; ++i) {
        // A separator is required between numbers and nowhere else, so "1.2.3" and "1.2.3.4." are
        // both refused.
        if (i > 0) {
            if (p == end || *p != separator) return std::nullopt;
            ++p;
        }
        unsigned number = 0;
        const auto [next, error] = std::from_chars(p, end, number, base);
        // from_chars takes no leading space, sign or 0x prefix here. The digit limit refuses
        // "0001", which has a fitting value, and the value limit refuses "256".
        if (error != std::errc() || next == p || next - p > maxDigits || number > 255) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(number);
        p = next;
    }
    if (p != end) return std::nullopt;
    return bytes;
}

template <std::size_t N>
bool PutBytes(SettingsEntry_v20& card, const CardField& field,
              const std::optional<std::array<std::uint8_t, N>>& bytes) {
    // The field must be exactly as wide as the parsed address, or the copy would miss bytes or run
    // into the next field.
    if (!bytes || field.size != N) return false;
    std::memcpy(At(card, field), bytes->data(), N);
    return true;
}

bool PutByteArray(SettingsEntry_v20& card, const CardField& field, const json& value) {
    if (!value.is_array() || value.size() != field.size) return false;
    // No field is larger than the card, so this buffer suffices for any of them. Collecting here
    // first means a bad last element leaves the field as it was.
    std::array<std::uint8_t, kCardSize> bytes{};
    for (std::size_t i = 0; i < field.size; ++i) {
        const std::optional<std::uint32_t> byte = Unsigned(value[i], 255);
        if (!byte) return false;
        bytes[i] = static_cast<std::uint8_t>(*byte);
    }
    std::memcpy(At(card, field), bytes.data(), field.size);
    return true;
}

bool PutText(SettingsEntry_v20& card, const CardField& field, const json& value) {
    if (!value.is_string()) return false;
    const std::optional<std::string> bytes = Utf8ToCp1251(value.get_ref<const std::string&>());
    // The length is checked after conversion, in Windows-1251 bytes; a Cyrillic letter takes two
    // bytes in UTF-8 but one in the field.
    if (!bytes || bytes->size() > field.size) return false;
    // A card's own text may fill its field without a NUL; it comes back as it was.
    std::uint8_t* p = At(card, field);
    // Clearing the whole field first removes the rest of a longer old text: "AB" over "WXYZ"
    // leaves AB and two zero bytes.
    std::fill(p, p + field.size, std::uint8_t{0});
    std::copy(bytes->begin(), bytes->end(), p);
    return true;
}

bool PutNumber(SettingsEntry_v20& card, const CardField& field, const json& value) {
    // The limit follows the field's width: 255 for one byte, 65535 for two, 4294967295 for four. A
    // port stops at 65535 whatever its width.
    const std::uint64_t max = field.kind == FieldKind::Port ? 0xFFFF : (std::uint64_t{1} << (8 * field.size)) - 1;
    const std::optional<std::uint32_t> number = Unsigned(value, max);
    if (!number) return false;
    SetFieldNumber(card, field, *number);
    return true;
}

}  // namespace

bool SetFieldFromJson(SettingsEntry_v20& card, const CardField& field, const json& value) {
    switch (field.kind) {
        case FieldKind::Octets: return PutBytes(card, field, SplitBytes<4>(value, '.', 10, 3));
        case FieldKind::Mac: return PutBytes(card, field, SplitBytes<6>(value, ':', 16, 2));
        case FieldKind::Text: return PutText(card, field, value);
        case FieldKind::Bytes: return PutByteArray(card, field, value);
        case FieldKind::Port:
        case FieldKind::Number:
        case FieldKind::FlagBits: return PutNumber(card, field, value);
        case FieldKind::Date: break;
    }
    return false;
}
