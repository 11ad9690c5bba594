// A GSM address is stored as dotted text; the form shows it in four boxes.
#pragma once

#include <array>
#include <string>
#include <string_view>

// Splits the text from the right into the four boxes: a text with fewer dots
// repeats its first number to the left, a text without a dot fills all four.
std::array<std::string, 4> SplitGsmAddressText(std::string_view text);
