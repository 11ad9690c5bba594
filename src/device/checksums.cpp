/*
 * Computes both checksums directly from the bytes, with no lookup table and no state kept between
 * calls.
 */
#include "device/checksums.h"

std::uint16_t Crc16(const std::uint8_t* data, int count) {
    std::uint16_t crc = 0;
    for (int i = 0; i < count; ++i) {
        std::uint8_t byte = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // Bits enter lowest first, so the polynomial is used mirrored: 0x8408 is 0x1021 with
            // its bits reversed.
            if ((crc ^ byte) & 1)
                crc = static_cast<std::uint16_t>((crc >> 1) ^ 0x8408);
            else
                crc = static_cast<std::uint16_t>(crc >> 1);
            byte = static_cast<std::uint8_t>(byte >> 1);
        }
    }
    return crc;
}

std::uint8_t FrameChecksum(const std::uint8_t* data, int count) {
    std::uint8_t sum = 0;
    for (int i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
    // A byte sum of 0x05 gives 0xFB, and the two add up to 0x100, which is 0 in eight bits.
    return static_cast<std::uint8_t>(0u - sum);
}
