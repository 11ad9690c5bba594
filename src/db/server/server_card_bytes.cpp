/*
 * Turns card records into raw bytes and back, decodes the server's binary integers, and compares
 * records by their bytes rather than field by field.
 */
#include "db/server/server_card_bytes.h"

#include <algorithm>
#include <cstring>

#include "db/server/pg_connection.h"

std::string CardBytes(const SettingsEntry_v20& card) { return {reinterpret_cast<const char*>(&card), kCardSize}; }

SettingsEntry_v20 CardFromBytes(std::string_view bytes) {
    if (bytes.size() != kCardSize)
        throw ServerError{{}, "На сервере карточка не того размера: " + std::to_string(bytes.size())};
    SettingsEntry_v20 card;
    // Copying, rather than casting the pointer, works at whatever alignment the received bytes
    // have.
    std::memcpy(&card, bytes.data(), kCardSize);
    return card;
}

std::int64_t IntFromBytes(std::string_view bytes) {
    std::uint64_t value = 0;
    for (const char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
    // Bytes arrive highest first. Four bytes FF FF FF FF build 4294967295, and only the narrowing
    // to 32 bits makes that -1; eight bytes already fill the value with their sign.
    return bytes.size() == 4 ? static_cast<std::int32_t>(value) : static_cast<std::int64_t>(value);
}

bool AllZero(const SettingsEntry_v20& card) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&card);
    return std::all_of(bytes, bytes + kCardSize, [](unsigned char b) { return b == 0; });
}

bool SameCard(const SettingsEntry_v20& a, const SettingsEntry_v20& b) {
    const auto* first = reinterpret_cast<const unsigned char*>(&a);
    return std::equal(first, first + kCardSize, reinterpret_cast<const unsigned char*>(&b));
}
