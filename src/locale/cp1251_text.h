// Cards hold Windows-1251 bytes; windows and the command-line tool convert at
// their edge.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString FromCp1251(std::string_view bytes);
std::string ToCp1251(const QString& text);

// True when every character of `text` has a Windows-1251 byte, so storing it
// loses nothing.
bool FitsCp1251(const QString& text);
