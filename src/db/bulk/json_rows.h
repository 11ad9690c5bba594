// A JSON file of cards: an array of objects in the show --json form, read
// with the JSON library; any field may be left out.
#pragma once

#include <string_view>

#include "db/bulk/input_cells.h"

InputRows ReadJsonRows(std::string_view utf8);
