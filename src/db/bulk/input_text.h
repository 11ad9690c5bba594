// The text of a file an operator brings in: UTF-8 with or without a byte-order
// mark, or Windows-1251 (what the CSV export writes and older spreadsheets
// save). Well-formed UTF-8 is taken as UTF-8, anything else as Windows-1251;
// nobody is asked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct InputText {
    std::string utf8;                    // the text, without a byte-order mark
    std::optional<std::string> problem;  // why the bytes are no text at all
};

InputText DecodeInputText(std::string_view bytes);
