/*
 * Folds a message of several lines into one: each line is trimmed, empty ones are dropped, and the
 * rest are joined.
 */
#include "db/card/message_line.h"

namespace {

std::string_view Trimmed(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

bool EndsPart(std::string_view text) {
    if (text.empty()) return false;
    const char last = text.back();
    return last == '.' || last == '!' || last == '?' || last == ':' || last == ';';
}

}  // namespace

std::string OneLine(std::string_view message) {
    std::string out;
    while (!message.empty()) {
        const std::size_t end = message.find('\n');
        const std::string_view line = Trimmed(message.substr(0, end));
        // Without the npos test, end + 1 would wrap to 0 and the loop would never finish.
        message = end == std::string_view::npos ? std::string_view() : message.substr(end + 1);
        if (line.empty()) continue;
        // The lines "Errors:", "card 1" and "card 2" give "Errors: card 1; card 2".
        if (!out.empty()) out += EndsPart(out) ? " " : "; ";
        out += line;
    }
    return out;
}
