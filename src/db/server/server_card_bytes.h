// A card record and the integers as the server sends and takes them in
// binary: the record's bytes exactly as the database file holds them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/card/card.h"

std::string CardBytes(const SettingsEntry_v20& card);
// Throws ServerError for a record of another size.
SettingsEntry_v20 CardFromBytes(std::string_view bytes);
// An integer (4 or 8 bytes) as the server sends it in binary.
std::int64_t IntFromBytes(std::string_view bytes);
bool AllZero(const SettingsEntry_v20& card);
// Byte for byte, as the server keeps them.
bool SameCard(const SettingsEntry_v20& a, const SettingsEntry_v20& b);
