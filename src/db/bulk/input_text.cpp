#include "db/bulk/input_text.h"

#include "db/card/cp1251.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

InputText DecodeInputText(std::string_view bytes) {
    if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF"))
        return {{}, "файл в кодировке UTF-16; сохраните его в UTF-8 или Windows-1251"};
    // No spreadsheet or editor puts a zero byte in text; binary files are full of them.
    if (bytes.find('\0') != std::string_view::npos) return {{}, "файл не текстовый (в нём есть нулевые байты)"};
    if (StartsWith(bytes, kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
    if (IsValidUtf8(bytes)) return {std::string(bytes), std::nullopt};
    return {Cp1251ToUtf8(bytes), std::nullopt};
}
