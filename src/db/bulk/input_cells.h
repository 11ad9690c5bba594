// The rows of a file of cards as cells, CSV or JSON alike: what the readers of
// both forms give and the apply plan takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct CardField;

// What a cell holds: the text of a CSV field, or the JSON value of a key.
using CellValue = std::variant<std::string, nlohmann::json>;

struct InputCell {
    const CardField* field = nullptr;
    CellValue value;
};

struct InputRow {
    // A CSV file's rows count as a spreadsheet numbers them, the header
    // being 1; a JSON array's objects count from 1.
    int row = 0;
    std::vector<InputCell> cells;
};

// A problem of the file (row 0) or of one row, whose code is the KodUoo as
// written there (empty when it has none).
struct InputProblem {
    int row = 0;
    std::string code;
    std::string text;  // UTF-8; the save tests' messages span lines
};

// A problem of the whole file.
inline InputProblem FileProblem(std::string text) { return {0, {}, std::move(text)}; }

struct InputRows {
    std::vector<InputRow> rows;
    std::vector<InputProblem> problems;
};

// Limits that keep a damaged or wrong file from exhausting memory: the
// largest database in JSON stays far below either.
inline constexpr std::uintmax_t kMegabyte = std::uintmax_t{1024} * 1024;
inline constexpr std::uintmax_t kMaxInputBytes = 64 * kMegabyte;
inline constexpr std::size_t kMaxInputRows = 100000;

// A cell as the operator wrote it, for messages: the text, or the JSON value
// (a string without its quotes).
std::string CellText(const CellValue& value);
