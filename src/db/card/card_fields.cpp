/*
 * Reads, writes and compares parts of a card through their descriptors: the descriptor's offset is
 * added to the start of the record, and its kind and size decide how the bytes there are taken.
 * Numbers are put together and taken apart byte by byte, so the result does not depend on the
 * machine's byte order or on alignment. Views and spans handed out point into the card itself and
 * last only as long as it does.
 */
#include "db/card/card_fields.h"

#include <algorithm>
#include <cstring>

namespace {

const std::uint8_t* At(const SettingsEntry_v20& card, const CardField& field) {
    return reinterpret_cast<const std::uint8_t*>(&card) + field.offset;
}

bool SameValue(const SettingsEntry_v20& a, const SettingsEntry_v20& b, const CardField& field) {
    // Bytes after the first NUL do not count, so a short text equals itself even when remains of a
    // longer one lie behind it.
    if (field.kind == FieldKind::Text) return FieldText(a, field) == FieldText(b, field);
    return std::memcmp(At(a, field), At(b, field), field.size) == 0;
}

}  // namespace

std::span<const CardField> SettingsFields() {
    // A prefix is enough because the table follows record order.
    return std::span<const CardField>(kCardFields).first(kSettingsFieldCount);
}

std::span<const CardField> AllCardFields() { return kCardFields; }

std::uint32_t FieldNumber(const SettingsEntry_v20& card, const CardField& field) {
    const std::uint8_t* p = At(card, field);
    // High byte first: bytes 0x1F 0x90 give 0x1F90, which is 8080.
    if (field.kind == FieldKind::Port) return static_cast<std::uint32_t>(p[0] << 8 | p[1]);
    std::uint32_t value = 0;
    // Runs from the highest byte down, so the first byte ends up lowest: bytes 0x10 0x27 give
    // 0x2710, which is 10000. Of a field longer than four bytes only the first four count.
    for (std::size_t i = std::min<std::size_t>(field.size, 4); i-- > 0;) value = value << 8 | p[i];
    return value;
}

std::string_view FieldText(const SettingsEntry_v20& card, const CardField& field) {
    const char* p = reinterpret_cast<const char*>(At(card, field));
    // A text that fills its field has no NUL; find then returns the end, and the view is the whole
    // field.
    return {p, static_cast<std::size_t>(std::find(p, p + field.size, '\0') - p)};
}

std::span<const std::uint8_t> FieldBytes(const SettingsEntry_v20& card, const CardField& field) {
    return {At(card, field), field.size};
}

double FieldDate(const SettingsEntry_v20& card, const CardField& field) {
    double value = 0;
    // Copied because the field may lie at an offset not aligned for a double. The copy takes
    // sizeof(double) bytes whatever field.size says, so pass only Date fields.
    std::memcpy(&value, At(card, field), sizeof value);
    return value;
}

void SetFieldNumber(SettingsEntry_v20& card, const CardField& field, std::uint32_t value) {
    auto* p = reinterpret_cast<std::uint8_t*>(&card) + field.offset;
    if (field.kind == FieldKind::Port) {
        p[0] = static_cast<std::uint8_t>(value >> 8);
        p[1] = static_cast<std::uint8_t>(value);
        return;
    }
    // Low byte first; higher bytes that do not fit are dropped, so 300 in a one-byte field becomes
    // 44.
    for (std::size_t i = 0; i < field.size && i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void SetFieldText(SettingsEntry_v20& card, const CardField& field, std::string_view text) {
    auto* p = reinterpret_cast<char*>(&card) + field.offset;
    // One byte is kept back for the closing NUL. The field size must be at least 1, or the
    // subtraction wraps.
    const std::size_t length = std::min(text.size(), field.size - 1);
    // memmove, since the text may be a view into this same card, as FieldText returns.
    std::memmove(p, text.data(), length);
    std::memset(p + length, 0, field.size - length);
}

void SetFieldBytes(SettingsEntry_v20& card, const CardField& field, std::string_view bytes) {
    auto* p = reinterpret_cast<char*>(&card) + field.offset;
    const std::size_t length = std::min(bytes.size(), field.size);
    std::memmove(p, bytes.data(), length);
    std::memset(p + length, 0, field.size - length);
}

bool IsSecretField(const CardField& field) {
    return std::find(kSecretFields.begin(), kSecretFields.end(), field.name) != kSecretFields.end();
}

std::vector<const CardField*> CompareSettings(const SettingsEntry_v20& a, const SettingsEntry_v20& b) {
    std::vector<const CardField*> differing;
    // The common answer, for the states of a whole list: nothing differs.
    if (std::memcmp(reinterpret_cast<const std::uint8_t*>(&a), reinterpret_cast<const std::uint8_t*>(&b),
                    kDeviceSettingsSize) == 0)
        return differing;
    for (const CardField& field : SettingsFields()) {
        // The settings list runs on past the compared bytes; a field that ends beyond them is left
        // out.
        if (field.offset + field.size > kDeviceSettingsSize) continue;
        // The pointers lead into the constant table, so they outlive both cards.
        if (!SameValue(a, b, field)) differing.push_back(&field);
    }
    return differing;
}
