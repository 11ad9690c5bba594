// The two checksums of the cable protocol.
#pragma once

#include <cstdint>

// CRC-16/KERMIT (reflected 0x1021, initial 0, no final XOR). Stored low byte
// first after the data, it makes the CRC over data plus CRC come out 0.
// A count of 0 or less gives 0.
std::uint16_t Crc16(const std::uint8_t* data, int count);

// The two's complement of the 8-bit byte sum, so a whole valid frame sums to 0.
// A count of 0 or less gives 0.
std::uint8_t FrameChecksum(const std::uint8_t* data, int count);
