/*
 * Converts the leading kDeviceSettingsSize bytes of a card to hexadecimal text and back, straight
 * from their layout in memory. Reordering or resizing fields in that part would change what text
 * already stored means.
 */
#include "db/history/settings_hex.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Each byte's value as a hexadecimal digit, 16 for a byte that is none: one
// look-up a digit, as the window's start reads thousands of blocks.
constexpr std::array<std::uint8_t, 256> kDigitValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(16);
    for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 6; ++i) {
        values['a' + i] = static_cast<std::uint8_t>(10 + i);
        values['A' + i] = static_cast<std::uint8_t>(10 + i);
    }
    return values;
}();

}  // namespace

std::string SettingsHex(const SettingsEntry_v20& card) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&card);
    std::string text(2 * kDeviceSettingsSize, '0');
    for (std::size_t i = 0; i < kDeviceSettingsSize; ++i) {
        // High half first: 0xA7 becomes `a7`.
        text[2 * i] = kHexDigits[bytes[i] >> 4];
        text[2 * i + 1] = kHexDigits[bytes[i] & 0xF];
    }
    return text;
}

std::optional<SettingsEntry_v20> SettingsFromHex(std::string_view hex) {
    if (hex.size() != 2 * kDeviceSettingsSize) return std::nullopt;
    SettingsEntry_v20 card = EmptyCard();
    auto* bytes = reinterpret_cast<std::uint8_t*>(&card);
    for (std::size_t i = 0; i < kDeviceSettingsSize; ++i) {
        // Without the cast, a byte above 127 could be a negative char and index before the table.
        const std::uint8_t high = kDigitValues[static_cast<unsigned char>(hex[2 * i])];
        const std::uint8_t low = kDigitValues[static_cast<unsigned char>(hex[2 * i + 1])];
        // One test covers both digits: valid ones use only the low four bits, while 16 sets the
        // fifth, so 10 | 16 gives 26 and is refused.
        if ((high | low) > 15) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return card;
}
