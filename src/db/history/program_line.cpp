/*
 * Turns one journal line into a history entry in a single pass from left to right: the shared
 * head, optional keys, the changes, then the settings block and three more card fields. A mismatch
 * ends the reading with nothing, and as the entry is a local, no half-filled one gets out.
 */
#include "db/history/program_line.h"

#include <cstdint>
#include <string>

#include "db/card/card_fields.h"
#include "db/history/plain_line_reader.h"
#include "db/history/settings_hex.h"

std::optional<HistoryEntry> ReadPlainProgramLine(std::string_view line) {
    PlainReader in(line);
    HistoryEntry entry{};
    if (!TakePlainHead(in, "program", entry)) return std::nullopt;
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
    // Any other check result isn't taken here, so the next literal fails and the line is refused.
    if (in.Take(R"(,"check":"pending")")) entry.check = CheckResult::Pending;
    if (!in.Take(R"(,"changed":{)")) return std::nullopt;
    // `{}` gives no changes. After the first change a comma is required and a name must follow it,
    // so `,}` is refused.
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
    // A line cut short inside the block makes Raw return fewer characters, which SettingsFromHex
    // refuses by length.
    if (!written || !in.Take("\"")) return std::nullopt;
    // In the same order as the keys below: one index pairs a key with the field it fills.
    std::uint8_t* const shaping[] = {&written->UseSim, &written->BalEnable, &written->Version};
    constexpr std::string_view kShapingKeys[] = {R"(,"UseSim":)", R"(,"BalEnable":)", R"(,"Version":)"};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!in.Take(kShapingKeys[i])) return std::nullopt;
        const auto value = in.Unsigned();
        if (!value || *value > 0xFF) return std::nullopt;
        *shaping[i] = static_cast<std::uint8_t>(*value);
    }
    // The braces close `written` and the entry; anything after them, even a line feed, refuses the
    // line.
    if (!in.Take("}}") || !in.Done()) return std::nullopt;
    entry.written = *written;
    return entry;
}
