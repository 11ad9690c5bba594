// The settings block a programming run wrote, as the journal keeps it: bytes
// 0 … 353 in card layout, two hexadecimal digits a byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/card/card.h"

// Lowercase digits, 2 × kDeviceSettingsSize of them.
std::string SettingsHex(const SettingsEntry_v20& card);

// A card holding the block `hex` gives (either case), the rest empty; nothing
// unless `hex` is exactly 2 × kDeviceSettingsSize hexadecimal digits.
std::optional<SettingsEntry_v20> SettingsFromHex(std::string_view hex);
