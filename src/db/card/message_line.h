#pragma once

#include <string>
#include <string_view>

// A message of the window (several lines, blank ones between parts) as one
// line for a terminal: lines after a sentence or a heading follow with a
// blank, list entries with "; ".
std::string OneLine(std::string_view message);
