/*
 * Takes a line apart from front to back, each step expecting the next piece of the writer's form,
 * and gives nothing at the first piece that does not fit.
 */
#include "db/history/check_line.h"

#include <string>
#include <utility>

#include "db/history/plain_line_reader.h"

namespace {

// The outcomes a `check` entry holds, by their journal words.
constexpr std::pair<std::string_view, CheckResult> kResults[] = {
    {R"(,"result":"passed")", CheckResult::Passed},
    {R"(,"result":"differed")", CheckResult::Differed},
    {R"(,"result":"unread")", CheckResult::Unread},
};

}  // namespace

std::optional<HistoryEntry> ReadPlainCheckLine(std::string_view line) {
    PlainReader in(line);
    HistoryEntry entry{};
    if (!TakePlainHead(in, "check", entry) || !in.Take(R"(,"changed":{})")) return std::nullopt;
    // The table has no word for Pending, so a line with that outcome, or any other word, leaves
    // entry.check empty and is refused below.
    for (const auto& [key, result] : kResults) {
        if (in.Take(key)) {
            entry.check = result;
            break;
        }
    }
    if (!entry.check) return std::nullopt;
    if (in.Take(R"(,"fields":[)")) {
        // A comma is required before each name but the first, so ["a" "b"] is refused.
        for (bool first = true; !in.Take("]"); first = false) {
            if (!first && !in.Take(",")) return std::nullopt;
            const auto name = in.Name();
            if (!name) return std::nullopt;
            entry.checkFields.emplace_back(*name);
        }
        // The writer leaves an empty list out.
        if (entry.checkFields.empty()) return std::nullopt;
    }
    if (!in.Take("}") || !in.Done()) return std::nullopt;
    return entry;
}
