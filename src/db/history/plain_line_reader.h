// The journal's lines in the exact form HistoryLine writes them, read piece
// by piece without the JSON library: the device states read one `program`
// line (and the `check` line after it) for every code when the window starts.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "db/history/history_entry.h"

// Takes the writer's form from the front of a line, piece by piece; any piece
// that is not there as the writer puts it stops the reading.
class PlainReader {
public:
    explicit PlainReader(std::string_view line) : rest_(line) {}

    bool Done() const { return rest_.empty(); }
    bool Take(std::string_view literal) {
        if (!rest_.starts_with(literal)) return false;
        rest_.remove_prefix(literal.size());
        return true;
    }
    // A text of printable ASCII without escapes, quotes included.
    std::optional<std::string_view> Text() {
        if (!Take("\"")) return std::nullopt;
        std::size_t end = 0;
        for (; end < rest_.size() && rest_[end] != '"'; ++end) {
            if (rest_[end] < 0x20 || rest_[end] > 0x7E || rest_[end] == '\\') return std::nullopt;
        }
        if (end == rest_.size()) return std::nullopt;
        const std::string_view text = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return text;
    }
    // A number as the writer prints an unsigned one: digits, no leading zero.
    std::optional<std::uint64_t> Unsigned() {
        if (rest_.empty() || rest_[0] < '0' || rest_[0] > '9' ||
            (rest_[0] == '0' && rest_.size() > 1 && rest_[1] >= '0' && rest_[1] <= '9'))
            return std::nullopt;
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
        if (error != std::errc()) return std::nullopt;
        rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()));
        return value;
    }
    // The next `count` characters, or as many as there are.
    std::string_view Raw(std::size_t count) {
        const std::string_view raw = rest_.substr(0, count);
        rest_.remove_prefix(raw.size());
        return raw;
    }
    // A field's name, spelt as the field table spells them (a key of the changes, a check's field).
    std::optional<std::string_view> Name() {
        std::optional<std::string_view> name = Text();
        if (!name || name->empty()) return std::nullopt;
        for (char c : *name) {
            if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return std::nullopt;
        }
        return name;
    }

private:
    std::string_view rest_;
};

// The keys every entry starts with, `{"action":"<action>"` up to `"id"`:
// the time, who and where, the code (and a changed code), the slot and the
// ID as four hexadecimal digits. False when any is not in the writer's form.
bool TakePlainHead(PlainReader& in, std::string_view action, HistoryEntry& entry);
