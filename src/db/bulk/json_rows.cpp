#include "db/bulk/json_rows.h"

#include <algorithm>

#include "db/card/card_fields.h"

namespace {

// What list --json prints beside the fields: the device state, which follows
// from the dates and is never read back.
constexpr std::string_view kPrintedOnlyKeys[] = {"state"};

// Line and column of the character at `byte` (counted from 1, as the parser counts), as an editor shows them.
std::string Place(std::string_view text, std::size_t byte) {
    const std::size_t at = std::min(byte == 0 ? 0 : byte - 1, text.size());
    const std::string_view before = text.substr(0, at);
    const std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t column = lineStart == std::string_view::npos ? at + 1 : at - lineStart;
    return "строка " + std::to_string(line) + " файла, символ " + std::to_string(column);
}

}  // namespace

InputRows ReadJsonRows(std::string_view utf8) {
    InputRows out;
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(utf8);
    } catch (const nlohmann::json::parse_error& e) {
        out.problems.push_back(FileProblem("файл не читается как JSON: ошибка (" + Place(utf8, e.byte) + ")"));
        return out;
    } catch (const nlohmann::json::exception&) {
        // A number beyond a double's range, such as 1e999, fails after the syntax passed.
        out.problems.push_back(FileProblem("файл не читается как JSON: в нём есть число вне всякого диапазона"));
        return out;
    }
    if (!document.is_array()) {
        out.problems.push_back(FileProblem("в JSON-файле ожидается массив карточек: [{\"KodUoo\": …}, …]"));
        return out;
    }
    if (document.empty()) {
        out.problems.push_back(FileProblem("в файле нет карточек"));
        return out;
    }
    if (document.size() > kMaxInputRows) {
        out.problems.push_back(FileProblem("в файле больше " + std::to_string(kMaxInputRows) + " карточек"));
        return out;
    }
    int row = 0;
    for (nlohmann::json& object : document) {
        ++row;
        if (!object.is_object()) {
            out.problems.push_back({row, {}, "ожидается объект карточки {…}, а не " + std::string(object.type_name())});
            continue;
        }
        const auto code = object.find("KodUoo");
        const std::string codeText = code == object.end() ? std::string() : CellText(*code);
        // A row with an unknown key is still read, so its other problems show too.
        InputRow input{row, {}};
        for (auto& [key, value] : object.items()) {
            if (std::find(std::begin(kPrintedOnlyKeys), std::end(kPrintedOnlyKeys), key) != std::end(kPrintedOnlyKeys))
                continue;
            const CardField* field = FindCardField(key);
            if (!field) {
                out.problems.push_back({row, codeText, "неизвестное поле «" + key + "»"});
                continue;
            }
            input.cells.push_back({field, std::move(value)});
        }
        out.rows.push_back(std::move(input));
    }
    return out;
}
