/*
 * Renders a cell for messages; JSON other than a string is dumped, so true gives "true".
 */
#include "db/bulk/input_cells.h"

std::string CellText(const CellValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    const nlohmann::json& json = std::get<nlohmann::json>(value);
    return json.is_string() ? json.get<std::string>() : json.dump();
}
