// The device image: the configuration block the device holds, in the layout
// of its firmware generation, and its conversion to and from card form.
#pragma once

#include <cstdint>
#include <random>

#include "db/card/card.h"

inline constexpr int kImageLengthGen2 = 358;
inline constexpr int kImageLengthGen1 = 353;

// Builds the image of `generation` (1 or 2) from `card` into `image` (room for
// 358 bytes) and stores its CRC in `crc`. The two random bytes under the CRC
// come from `random`, each uniform over 0..254. Gives the image length, or 0
// (writing nothing) for another generation or a missing pointer.
int BuildDeviceImage(const SettingsEntry_v20* card, std::uint8_t* image, std::uint16_t* crc, int generation,
                     std::mt19937& random);

// Turns a received image into a 358-byte settings block in card layout; the
// length tells the generation (358: 2, 353: 1). Any other length or a missing
// pointer gives false and leaves both outputs untouched. The CRC is the
// caller's to check.
bool ParseDeviceImage(const std::uint8_t* data, int count, std::uint8_t* settings, std::int32_t* generation);
