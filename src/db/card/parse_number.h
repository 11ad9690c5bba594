#pragma once

#include <cstdint>
#include <string_view>

// Reads a whole text as a signed 32-bit number: leading blanks, an optional
// sign, then decimal digits or up to 8 hexadecimal digits after "$", "x", "X",
// "0x" or "0X". Anything else, a decimal value outside the 32-bit range or
// trailing characters give the fallback.
// The value of a hexadecimal digit of either case, -1 for any other character.
int HexDigitValue(char c);

std::int32_t ParseNumberOr(std::string_view text, std::int32_t fallback);
