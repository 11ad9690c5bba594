// The reading run's image checks and ParseDeviceImage on arbitrary bytes.
#include <cstdint>
#include <cstring>

#include "device/checksums.h"
#include "device/device_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const int count = static_cast<int>(size);
    std::uint8_t block[358];
    // The fill and the -1 are marks: a refused image must leave both as they were, which the check
    // after the parse relies on.
    std::memset(block, 0xA5, sizeof block);
    std::int32_t generation = -1;
    if (Crc16(data, count) != 0) return 0;
    const bool ok = ParseDeviceImage(data, count, block, &generation);
    if (ok != (count == 358 || count == 353)) __builtin_trap();
    if (!ok && (block[0] != 0xA5 || generation != -1)) __builtin_trap();
    // The shorter image is spread over the full 358 bytes, and the two bytes checked here must
    // come out zero.
    if (ok && count == 353 && (block[298] != 0 || block[353] != 0)) __builtin_trap();
    if (ok && count == 358 && std::memcmp(block, data, 358) != 0) __builtin_trap();
    return 0;
}
