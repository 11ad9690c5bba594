/*
 * Splits CSV text into numbered records. ReadCsv first scans for the separator, then asks one
 * CsvParser for record after record; the parser keeps its position between calls. The first
 * malformed record, or the first one over the limit, ends the reading, and the records gathered
 * before it stay in the result beside the error.
 */
#include "db/bulk/csv_reader.h"

#include <algorithm>

namespace {

char SeparatorOf(std::string_view text) {
    bool quoted = false;
    for (const char c : text) {
        // A doubled quote flips the flag twice and so leaves the state as it was.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == ';' || c == ',') return c;
        if (c == '\n' || c == '\r') break;
    }
    return ';';
}

bool LineEnd(char c) { return c == '\n' || c == '\r'; }

class CsvParser {
public:
    CsvParser(std::string_view text, char separator) : text_(text), separator_(separator) {}

    bool AtEnd() const { return pos_ >= text_.size(); }

    // One record from the current position; false with `error` set when it is malformed.
    bool Next(std::vector<std::string>& fields, std::string& error) {
        fields.clear();
        for (;;) {
            std::string field;
            if (!AtEnd() && text_[pos_] == '"') {
                if (!Quoted(field, error)) return false;
            } else {
                // With no separator or line break ahead, the field runs to the end of the text; a
                // quote inside an unquoted field is kept as an ordinary character.
                const std::size_t end = std::min(text_.find_first_of(Stops(), pos_), text_.size());
                field.assign(text_.substr(pos_, end - pos_));
                pos_ = end;
            }
            fields.push_back(std::move(field));
            if (AtEnd()) return true;
            const char c = text_[pos_++];
            // Going round again after a separator gives "a;" at the end of the text its second,
            // empty field.
            if (c == separator_) continue;
            // A line break ends the record: CR LF, LF or CR alone.
            if (c == '\r' && !AtEnd() && text_[pos_] == '\n') ++pos_;
            return true;
        }
    }

private:
    std::string_view Stops() const { return separator_ == ';' ? std::string_view(";\r\n") : std::string_view(",\r\n"); }

    bool Quoted(std::string& field, std::string& error) {
        ++pos_;
        for (;;) {
            const std::size_t quote = text_.find('"', pos_);
            if (quote == std::string_view::npos) {
                error = "кавычка не закрыта до конца файла";
                return false;
            }
            field.append(text_.substr(pos_, quote - pos_));
            pos_ = quote + 1;
            // Two quotes stand for one: "a""b" appends a, then a quote, then goes on to b.
            if (!AtEnd() && text_[pos_] == '"') {
                field += '"';
                ++pos_;
                continue;
            }
            break;
        }
        if (!AtEnd() && text_[pos_] != separator_ && !LineEnd(text_[pos_])) {
            error = "после закрывающей кавычки идёт текст; кавычку внутри поля пишут дважды (\"\")";
            return false;
        }
        return true;
    }

    std::string_view text_;
    char separator_;
    std::size_t pos_ = 0;
};

bool AllEmpty(const std::vector<std::string>& fields) {
    return std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return f.empty(); });
}

}  // namespace

CsvContent ReadCsv(std::string_view text, std::size_t maxRecords) {
    CsvContent content;
    content.separator = SeparatorOf(text);
    CsvParser parser(text, content.separator);
    std::vector<std::string> fields;
    // Blank records take a number too, though they are dropped below; a record with a quoted line
    // break takes just one.
    for (int row = 1; !parser.AtEnd(); ++row) {
        std::string error;
        if (!parser.Next(fields, error)) {
            content.error = CsvError{row, error};
            break;
        }
        if (AllEmpty(fields)) continue;
        // Tested after the blank check, so empty lines at the end of a full file are no error.
        if (content.records.size() == maxRecords) {
            content.error = CsvError{row, "в файле больше " + std::to_string(maxRecords) + " строк"};
            break;
        }
        content.records.push_back({row, fields});
    }
    return content;
}
