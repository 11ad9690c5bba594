// Windows-1251 and UTF-8 without Qt: cards hold Windows-1251 bytes, while the
// change history and bulk files are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Every byte has a character; 0x98, which the code page leaves out, stands for
// the control U+0098, as in the window's decoder, so it comes back unchanged.
std::string Cp1251ToUtf8(std::string_view bytes);
// The same into `utf8`, replacing what it held.
void Cp1251ToUtf8(std::string_view bytes, std::string& utf8);

// Nothing when `utf8` is not valid UTF-8 or holds a character Windows-1251
// has no byte for (or a NUL, which would end a card's text).
std::optional<std::string> Utf8ToCp1251(std::string_view utf8);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);
