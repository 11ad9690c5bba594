// The reader of files of cards on arbitrary bytes: encodings, CSV quoting,
// JSON, and every cell's value by its field's kind. Nothing may crash or
// leak, a value that is not text must have exactly its field's width, a text
// must be Windows-1251 that reads back as it was given, and every problem
// must name a row of the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "db/card/card_fields.h"
#include "db/card/cp1251.h"
#include "db/card/field_value.h"
#include "db/bulk/input_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const InputRows rows = ReadInputRows(bytes);
    for (const InputProblem& problem : rows.problems) {
        if (problem.row < 0 || problem.text.empty()) std::abort();
    }
    for (const InputRow& row : rows.rows) {
        if (row.row < 1) std::abort();
        for (const InputCell& cell : row.cells) {
            const CardField& field = *cell.field;
            const FieldValue value = std::holds_alternative<std::string>(cell.value)
                                         ? ParseFieldText(field, std::get<std::string>(cell.value))
                                         : ParseFieldJson(field, std::get<nlohmann::json>(cell.value));
            if (value.status == FieldValue::Status::Wrong && value.error.empty()) std::abort();
            if (value.status != FieldValue::Status::Value) continue;
            if (field.kind != FieldKind::Text && value.bytes.size() != field.size) std::abort();
            if (field.kind == FieldKind::Text && Utf8ToCp1251(Cp1251ToUtf8(value.bytes)) != value.bytes) std::abort();
        }
    }
    return 0;
}
