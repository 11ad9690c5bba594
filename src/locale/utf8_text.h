// The program's own texts are UTF-8 in std::string; Qt takes them here.
#pragma once

#include <QString>
#include <string_view>

inline QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
