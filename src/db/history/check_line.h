// A `check` line in the form HistoryLine writes it, read without the JSON
// library: the device states read the newest one of every code at the start.
#pragma once

#include <optional>
#include <string_view>

#include "db/history/history_entry.h"

// The entry of a line in the writer's exact form, key for key, whose texts
// are printable ASCII without escapes and whose differing fields, when it
// names any, are names such as the field table's. Nothing for any other line,
// valid or not: the library reads those, and reads a line this takes into the
// same entry.
std::optional<HistoryEntry> ReadPlainCheckLine(std::string_view line);
