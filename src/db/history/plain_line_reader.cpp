/*
 * Reads the opening keys of a journal line in one fixed order, filling the entry as it goes and
 * stopping at the first piece that differs. Reader and entry are then left part way, so a caller
 * must drop both on false.
 */
#include "db/history/plain_line_reader.h"

#include <string>

namespace {

// Uppercase only: a lowercase digit gives -1, which refuses the line.
int HexValue(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; }

}  // namespace

bool TakePlainHead(PlainReader& in, std::string_view action, HistoryEntry& entry) {
    if (!in.Take(R"({"action":")") || !in.Take(action) || !in.Take(R"(","time":)")) return false;
    entry.action = action;
    const auto time = in.Text();
    if (!time || !in.Take(R"(,"user":)")) return false;
    const auto user = in.Text();
    if (!user || !in.Take(R"(,"host":)")) return false;
    const auto host = in.Text();
    if (!host || !in.Take(R"(,"version":)")) return false;
    const auto version = in.Text();
    if (!version || !in.Take(R"(,"code":)")) return false;
    entry.stamp = {std::string(*time), std::string(*user), std::string(*host), std::string(*version)};
    const auto code = in.Unsigned();
    if (!code || *code > 0xFFFFFFFFu) return false;
    entry.code = static_cast<std::uint32_t>(*code);
    if (in.Take(R"(,"previous_code":)")) {
        const auto previous = in.Unsigned();
        if (!previous || *previous > 0xFFFFFFFFu) return false;
        entry.previousCode = static_cast<std::uint32_t>(*previous);
    }
    if (!in.Take(R"(,"slot":)")) return false;
    const bool negative = in.Take("-");
    const auto slot = in.Unsigned();
    // The upper bound keeps the negation below within int, and `-0` is refused because no printed
    // int looks like that.
    if (!slot || *slot > 0x7FFFFFFF || (negative && *slot == 0)) return false;
    entry.slot = negative ? -static_cast<int>(*slot) : static_cast<int>(*slot);
    if (!in.Take(R"(,"id":)")) return false;
    const auto id = in.Text();
    if (!id || id->size() != 4) return false;
    std::uint16_t idValue = 0;
    for (char c : *id) {
        if (HexValue(c) < 0) return false;
        // `1A2F` grows as 0x1, 0x1A, 0x1A2, 0x1A2F; four digits exactly fill the 16 bits.
        idValue = static_cast<std::uint16_t>(idValue << 4 | HexValue(c));
    }
    entry.id = idValue;
    return true;
}
