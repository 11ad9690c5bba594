// A `program` line in the form HistoryLine writes it, read without the JSON
// library: the device states read one for every code when the window starts.
#pragma once

#include <optional>
#include <string_view>

#include "db/history/history_entry.h"

// The entry of a line in the writer's exact form, key for key, whose texts
// are printable ASCII without escapes and whose changes are numbers (those of
// a programming run: ProgID, PrevProgID), a pending check included. Nothing
// for any other line, valid or not: the library reads those, and reads a line
// this takes into the same entry.
std::optional<HistoryEntry> ReadPlainProgramLine(std::string_view line);
