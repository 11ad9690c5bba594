// Card texts reach a terminal and line-based scripts: control characters are
// shown as escapes, so a card is always one line and cannot drive the terminal.
#pragma once

#include <string>
#include <string_view>

// UTF-8 in, UTF-8 out: tab, line feed and carriage return as \t \n \r, every
// other C0 control, DEL and C1 control as \u00XX; all else unchanged.
std::string EscapeControls(std::string_view utf8);
