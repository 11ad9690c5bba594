// CSV as spreadsheets write it: a record per line, fields separated by ";" or
// ",", a field in double quotes may hold the separator, line breaks and
// doubled quotes. The separator is the first ";" or "," outside quotes in the
// first record (";" when it has neither).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CsvRecord {
    int row = 0;  // the record's place from 1, as a spreadsheet numbers its rows
    std::vector<std::string> fields;
};

struct CsvError {
    int row = 0;
    std::string text;
};

struct CsvContent {
    std::vector<CsvRecord> records;  // records with every field empty are left out, not renumbered
    char separator = ';';
    std::optional<CsvError> error;  // reading stopped at this record
};

// Reads at most `maxRecords` records; a longer file is an error.
CsvContent ReadCsv(std::string_view text, std::size_t maxRecords);
