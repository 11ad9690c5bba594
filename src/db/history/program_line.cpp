#include "db/history/program_line.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "db/card/card_fields.h"
#include "db/history/settings_hex.h"

namespace {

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
    // A key of the changes: a field's name as the table has it.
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

int HexValue(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; }

}  // namespace

std::optional<HistoryEntry> ReadPlainProgramLine(std::string_view line) {
    PlainReader in(line);
    HistoryEntry entry{};
    if (!in.Take(R"({"action":"program","time":)")) return std::nullopt;
    entry.action = "program";
    const auto time = in.Text();
    if (!time || !in.Take(R"(,"user":)")) return std::nullopt;
    const auto user = in.Text();
    if (!user || !in.Take(R"(,"host":)")) return std::nullopt;
    const auto host = in.Text();
    if (!host || !in.Take(R"(,"version":)")) return std::nullopt;
    const auto version = in.Text();
    if (!version || !in.Take(R"(,"code":)")) return std::nullopt;
    entry.stamp = {std::string(*time), std::string(*user), std::string(*host), std::string(*version)};
    const auto code = in.Unsigned();
    if (!code || *code > 0xFFFFFFFFu) return std::nullopt;
    entry.code = static_cast<std::uint32_t>(*code);
    if (in.Take(R"(,"previous_code":)")) {
        const auto previous = in.Unsigned();
        if (!previous || *previous > 0xFFFFFFFFu) return std::nullopt;
        entry.previousCode = static_cast<std::uint32_t>(*previous);
    }
    if (!in.Take(R"(,"slot":)")) return std::nullopt;
    const bool negative = in.Take("-");
    const auto slot = in.Unsigned();
    if (!slot || *slot > 0x7FFFFFFF || (negative && *slot == 0)) return std::nullopt;
    entry.slot = negative ? -static_cast<int>(*slot) : static_cast<int>(*slot);
    if (!in.Take(R"(,"id":)")) return std::nullopt;
    const auto id = in.Text();
    if (!id || id->size() != 4) return std::nullopt;
    std::uint16_t idValue = 0;
    for (char c : *id) {
        if (HexValue(c) < 0) return std::nullopt;
        idValue = static_cast<std::uint16_t>(idValue << 4 | HexValue(c));
    }
    entry.id = idValue;
    if (in.Take(R"(,"file":)")) {
        const auto file = in.Text();
        if (!file) return std::nullopt;
        entry.file = *file;
    }
    if (in.Take(R"(,"restored_from":)")) {
        const auto from = in.Text();
        if (!from) return std::nullopt;
        entry.restoredFrom = *from;
    }
    if (in.Take(R"(,"check":"pending")")) entry.check = CheckResult::Pending;
    if (!in.Take(R"(,"changed":{)")) return std::nullopt;
    for (bool first = true; !in.Take("}"); first = false) {
        if (!first && !in.Take(",")) return std::nullopt;
        const auto name = in.Name();
        if (!name || !in.Take(":[")) return std::nullopt;
        const auto before = in.Unsigned();
        if (!before || !in.Take(",")) return std::nullopt;
        const auto after = in.Unsigned();
        if (!after || !in.Take("]")) return std::nullopt;
        // A name twice is left to the library's rule for a repeated key.
        for (const FieldChange& change : entry.changes) {
            if (change.field == *name) return std::nullopt;
        }
        const CardField* field = FindCardField(*name);
        entry.changes.push_back({std::string(*name), field != nullptr ? std::string(field->title) : std::string(),
                                 HistoryJson(*before), HistoryJson(*after)});
    }
    if (!in.Take(R"(,"written":{"settings":")")) return std::nullopt;
    // Hexadecimal digits hold no quote, escape or control: the block is read as it stands.
    std::optional<SettingsEntry_v20> written = SettingsFromHex(in.Raw(2 * kDeviceSettingsSize));
    if (!written || !in.Take("\"")) return std::nullopt;
    std::uint8_t* const shaping[] = {&written->UseSim, &written->BalEnable, &written->Version};
    constexpr std::string_view kShapingKeys[] = {R"(,"UseSim":)", R"(,"BalEnable":)", R"(,"Version":)"};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!in.Take(kShapingKeys[i])) return std::nullopt;
        const auto value = in.Unsigned();
        if (!value || *value > 0xFF) return std::nullopt;
        *shaping[i] = static_cast<std::uint8_t>(*value);
    }
    if (!in.Take("}}") || !in.Done()) return std::nullopt;
    entry.written = *written;
    return entry;
}
