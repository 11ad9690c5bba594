// Cards the tests start from.
#pragma once

#include <cstdint>
#include <string>

#include "db/card/card.h"

// Tests compare the card's wider numbers through a copy (+card.KodUoo): gtest takes
// references, and a reference to a packed field may be misaligned.

// A card in use with the fields tests look at most.
SettingsEntry_v20 MakeCard(std::uint32_t code, double editDate = 45000.5, const std::string& object = "");

// Bytes 0 .. size-1 of the card set to first, first + step, ...: every field
// holds something recognisable, which only a byte-exact copy keeps.
SettingsEntry_v20 PatternCard(std::uint8_t first, std::uint8_t step, std::size_t size = kDeviceSettingsSize);

// A pattern card the device takes (loops, one SIM, no balance check) of code
// 4321, in the image layout of `version`.
SettingsEntry_v20 TestCard(std::uint8_t version);

// The card of code 777 that the verify tests program and read back: a
// pattern card the device takes, with texts its image leaves out (the PIN of
// SIM 2, the balance texts), so they make no difference.
SettingsEntry_v20 VerifiedCard();

// A complete, valid card as an operator would save it.
SettingsEntry_v20 RealisticCard(std::uint32_t code, std::uint8_t macTail);

// Every field holds a value no other field holds; texts carry bytes after their
// NUL, which no printer may show.
SettingsEntry_v20 DistinctCard();
