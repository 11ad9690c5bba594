/*
 * Reads a file of cards into rows of field and value pairs, collecting problems as text instead of
 * throwing its own errors. ReadInputFile checks kind and size and loads the bytes, ReadInputRows
 * decodes them and picks the format by the first visible character, and ReadCsvRows matches the
 * header to card fields before it takes the rows. Values are not checked here, and a result may
 * hold both rows and problems.
 */
#include "db/bulk/input_rows.h"

#include <fstream>
#include <iterator>
#include <map>

#include "db/card/card_fields.h"
#include "db/bulk/csv_reader.h"
#include "db/platform/file_system.h"
#include "db/bulk/input_text.h"
#include "db/bulk/json_rows.h"

namespace {

// The header of the CSV export, which writes "NA" for an empty object name or SIM identifier.
constexpr std::string_view kExportHeader[] = {"KodUoo", "NCard", "Object", "SIM1_ID", "SIM2_ID"};
constexpr std::string_view kNotAvailable = "NA";

// Strips spaces and tabs at both ends; it is applied to header names, while the values of cells
// keep their blanks.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Names, order and separator must all match, so a file with one column more or less is not taken
// for an export.
bool IsExportHeader(const std::vector<std::string>& header, char separator) {
    if (separator != ';' || header.size() != std::size(kExportHeader)) return false;
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] != kExportHeader[i]) return false;
    return true;
}

InputRows ReadCsvRows(std::string_view utf8) {
    InputRows out;
    // One record more than the row limit, because the header is a record as well: 100001 records
    // hold 100000 cards.
    const CsvContent csv = ReadCsv(utf8, kMaxInputRows + 1);
    if (csv.records.empty()) {
        out.problems.push_back(csv.error ? InputProblem{csv.error->row, {}, csv.error->text}
                                         : FileProblem("файл пуст"));
        return out;
    }
    const CsvRecord& headerRecord = csv.records.front();
    std::vector<std::string> header;
    for (const std::string& name : headerRecord.fields) header.push_back(Trimmed(name));

    // Each column's field, or nullptr for one that is left out.
    std::vector<const CardField*> columns;
    std::map<std::string, bool, std::less<>> seen;
    // The header's size means "not found", as no real index reaches it.
    std::size_t codeColumn = header.size();
    for (std::size_t i = 0; i < header.size(); ++i) {
        const CardField* field = FindCardField(header[i]);
        if (!field) {
            out.problems.push_back({headerRecord.row, {}, "неизвестный столбец «" + header[i] + "»"});
        } else if (seen.count(header[i])) {
            out.problems.push_back({headerRecord.row, {}, "столбец «" + header[i] + "» повторяется"});
            field = nullptr;
        } else {
            seen[header[i]] = true;
            // A second KodUoo column lands in the branch above, so the first one stays the code
            // column.
            if (header[i] == "KodUoo") codeColumn = i;
        }
        // Pushed for rejected columns too, so that columns[i] keeps matching record.fields[i].
        columns.push_back(field);
    }
    if (codeColumn == header.size()) {
        out.problems.push_back({headerRecord.row, {}, "нет столбца KodUoo: по нему узнаётся карточка"});
        return out;
    }
    const bool exportFile = IsExportHeader(header, csv.separator);

    for (std::size_t r = 1; r < csv.records.size(); ++r) {
        const CsvRecord& record = csv.records[r];
        // Read before the field count is checked, so the problem below can name the card; a short
        // row may end before this column, hence the bound.
        const std::string code = codeColumn < record.fields.size() ? record.fields[codeColumn] : std::string();
        if (record.fields.size() != header.size()) {
            out.problems.push_back({record.row, code,
                                    "в строке " + std::to_string(record.fields.size()) + " полей, а в заголовке " +
                                        std::to_string(header.size())});
            continue;
        }
        InputRow row{record.row, {}};
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (!columns[i]) continue;
            std::string value = record.fields[i];
            // Undoes the export's marker from index 2 on, that is in Object, SIM1_ID and SIM2_ID;
            // in other files "NA" is kept as written.
            if (exportFile && i >= 2 && value == kNotAvailable) value.clear();
            row.cells.push_back({columns[i], std::move(value)});
        }
        out.rows.push_back(std::move(row));
    }
    if (csv.error) out.problems.push_back({csv.error->row, {}, csv.error->text});
    // Counts records, not accepted rows: a file whose rows were all refused for their field count
    // already has its problems and does not get this one.
    if (csv.records.size() == 1 && !csv.error) out.problems.push_back(FileProblem("в файле нет строк с карточками"));
    return out;
}

}  // namespace

InputRows ReadInputRows(std::string_view bytes) {
    const InputText text = DecodeInputText(bytes);
    if (text.problem) return {{}, {FileProblem(*text.problem)}};
    // Leading blanks are skipped only to choose the format; the whole text is passed on, so the
    // reader's row and character numbers count from its start.
    const std::size_t first = text.utf8.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {{}, {FileProblem("файл пуст")}};
    if (text.utf8[first] == '[' || text.utf8[first] == '{') return ReadJsonRows(text.utf8);
    return ReadCsvRows(text.utf8);
}

InputRows ReadInputFile(const std::filesystem::path& file) {
    switch (KindOfFile(file)) {
        case FileKind::Missing: return {{}, {FileProblem("Файл не найден: " + file.string())}};
        case FileKind::Other: return {{}, {FileProblem("не обычный файл: " + file.string())}};
        case FileKind::Regular: break;
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) return {{}, {FileProblem("файл не читается: " + file.string())}};
    // Checked before the file is opened, so an oversized one is never loaded into memory.
    if (size > kMaxInputBytes) {
        return {{},
                {FileProblem("файл слишком большой: " + std::to_string(size / kMegabyte) +
                             " МБ, а файл карточек занимает не больше " + std::to_string(kMaxInputBytes / kMegabyte) +
                             " МБ")}};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return {{}, {FileProblem("файл не читается: " + file.string())}};
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return ReadInputRows(bytes);
}
