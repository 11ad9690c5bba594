/*
 * Fills bytes 1 to 5 of a MAC address from the caller's generator; byte 0 stays zero.
 */
#include "db/card/new_mac.h"

std::array<std::uint8_t, 6> NewMacAddress(std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 254);
    std::array<std::uint8_t, 6> mac{};
    for (std::size_t i = 1; i < mac.size(); ++i) mac[i] = static_cast<std::uint8_t>(byte(random));
    return mac;
}
