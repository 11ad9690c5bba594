// A new MAC address as "Новый MAC адрес" makes one: the first byte 0, every
// other byte drawn from 00 to FE.
#pragma once

#include <array>
#include <cstdint>
#include <random>

std::array<std::uint8_t, 6> NewMacAddress(std::mt19937& random);
