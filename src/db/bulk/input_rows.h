// The rows of a file of cards, CSV or JSON, before any value is read: each
// cell names a field of the card table. Columns and keys are the field
// table's names, the ones show --json prints.
#pragma once

#include <filesystem>
#include <string_view>

#include "db/bulk/input_cells.h"

// The rows of a file's bytes: JSON when the text starts with "[" or "{",
// CSV otherwise.
InputRows ReadInputRows(std::string_view bytes);
// The same from a file; one over kMaxInputBytes is refused unread.
InputRows ReadInputFile(const std::filesystem::path& file);
