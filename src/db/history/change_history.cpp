#include "db/history/change_history.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <map>

#include "db/card/card_fields.h"
#include "db/card/card_json.h"

namespace {

constexpr std::string_view kActionKeys[] = {"save", "delete", "program", "import", "merge", "restore", "apply"};
constexpr std::string_view kActionTitles[] = {"Сохранение", "Удаление",       "Программирование", "Импорт",
                                              "Слияние",    "Восстановление", "Применение"};

HistoryJson FieldValue(const SettingsEntry_v20& card, const CardField& field) {
    return HistoryJson::parse(FieldJson(card, field));
}

bool SameBytes(const SettingsEntry_v20& a, const SettingsEntry_v20& b, const CardField& field) {
    return std::memcmp(reinterpret_cast<const char*>(&a) + field.offset,
                       reinterpret_cast<const char*>(&b) + field.offset, field.size) == 0;
}

bool Differs(const SettingsEntry_v20& a, const SettingsEntry_v20& b, const CardField& field) {
    if (SameBytes(a, b, field)) return false;
    return field.kind != FieldKind::Text || FieldText(a, field) != FieldText(b, field);
}

// The card's fields the image is built from beyond the settings block: which
// SIM cards are in use and whether the balance is checked (the image leaves
// out what they switch off) and the firmware generation.
constexpr std::string_view kImageShapingFields[] = {"UseSim", "BalEnable", "Version"};

// What a device holds after a run: the settings block (its tail drawn afresh
// for the image, so left out) and the fields that shaped the image.
HistoryJson WrittenSettings(const SettingsEntry_v20& card) {
    HistoryJson settings = HistoryJson::object();
    for (const CardField& field : SettingsFields()) {
        if (CountsAsChange(field)) settings[std::string(field.name)] = FieldValue(card, field);
    }
    for (std::string_view name : kImageShapingFields)
        settings[std::string(name)] = FieldValue(card, *FindCardField(name));
    return settings;
}

// A secret shows as the mask; an empty one stays empty, which tells nothing.
void Mask(HistoryJson& value) {
    if (value.is_string() && !value.get_ref<const std::string&>().empty()) value = std::string(kSecretMask);
}

bool IsSecret(const std::string& name) {
    const CardField* field = FindCardField(name);
    return field != nullptr && IsSecretField(*field);
}

std::uint32_t Code(const HistoryJson& value) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0xFFFFFFFFu) throw std::invalid_argument("code");
    return value.get<std::uint32_t>();
}

}  // namespace

std::string_view HistoryActionKey(HistoryAction action) { return kActionKeys[static_cast<int>(action)]; }

std::string HistoryActionTitle(std::string_view key) {
    for (std::size_t i = 0; i < std::size(kActionKeys); ++i) {
        if (kActionKeys[i] == key) return std::string(kActionTitles[i]);
    }
    return std::string(key);
}

bool CountsAsChange(const CardField& field) {
    return field.name != "EditDate" && field.name != "ProgDate" && field.name != "ImageTail";
}

std::vector<FieldChange> CardChanges(const SettingsEntry_v20& before, const SettingsEntry_v20& after) {
    std::vector<FieldChange> changes;
    if (std::memcmp(reinterpret_cast<const std::uint8_t*>(&before), reinterpret_cast<const std::uint8_t*>(&after),
                    kCardSize) == 0)
        return changes;
    for (const CardField& field : AllCardFields()) {
        if (!CountsAsChange(field) || !Differs(before, after, field)) continue;
        changes.push_back(
            {std::string(field.name), std::string(field.title), FieldValue(before, field), FieldValue(after, field)});
    }
    return changes;
}

HistoryEntry CardChangeEntry(HistoryAction action, const HistoryStamp& stamp, int slot, const SettingsEntry_v20& before,
                             const SettingsEntry_v20& after) {
    HistoryEntry entry{};
    entry.action = HistoryActionKey(action);
    entry.stamp = stamp;
    entry.slot = slot;
    // Copies of the packed codes: a reference to one would be misaligned.
    const std::uint32_t was = before.KodUoo;
    const std::uint32_t is = after.KodUoo;
    entry.code = IsSlotInUse(after) ? is : was;
    if (IsSlotInUse(before) && IsSlotInUse(after) && was != is) entry.previousCode = was;
    entry.changes = CardChanges(before, after);
    return entry;
}

HistoryEntry ProgramEntry(const HistoryStamp& stamp, int slot, const SettingsEntry_v20& before,
                          const SettingsEntry_v20& programmed) {
    HistoryEntry entry = CardChangeEntry(HistoryAction::Program, stamp, slot, before, programmed);
    entry.id = std::uint16_t{programmed.ProgID};
    entry.settings = WrittenSettings(programmed);
    return entry;
}

std::vector<HistoryEntry> TableChangeEntries(HistoryAction action, const HistoryStamp& stamp, const CardTable& before,
                                             const CardTable& after, const std::string& file) {
    // Slots of each code in slot order; the n-th card of a code before pairs with its n-th after.
    using Slots = std::map<std::uint32_t, std::vector<int>>;
    auto slotsByCode = [](const CardTable& cards) {
        Slots slots;
        for (int slot = 0; slot < kCardSlots; ++slot) {
            const std::uint32_t code = cards[slot].KodUoo;  // a copy: the packed field is misaligned
            if (IsSlotInUse(cards[slot])) slots[code].push_back(slot);
        }
        return slots;
    };
    const Slots old = slotsByCode(before);
    const Slots now = slotsByCode(after);
    const SettingsEntry_v20 empty = EmptyCard();
    std::vector<HistoryEntry> entries;
    auto add = [&](int slot, const SettingsEntry_v20& from, const SettingsEntry_v20& to) {
        HistoryEntry entry = CardChangeEntry(action, stamp, slot, from, to);
        if (entry.changes.empty()) return;
        entry.file = file;
        entries.push_back(std::move(entry));
    };
    static const std::vector<int> kNone;
    auto slotsOf = [](const Slots& slots, std::uint32_t code) -> const std::vector<int>& {
        const auto it = slots.find(code);
        return it == slots.end() ? kNone : it->second;
    };
    std::vector<std::uint32_t> codes;
    for (const auto& [code, slots] : old) codes.push_back(code);
    for (const auto& [code, slots] : now) {
        if (!old.count(code)) codes.push_back(code);
    }
    for (std::uint32_t code : codes) {
        const std::vector<int>& was = slotsOf(old, code);
        const std::vector<int>& is = slotsOf(now, code);
        for (std::size_t i = 0; i < std::max(was.size(), is.size()); ++i) {
            if (i < is.size())
                add(is[i], i < was.size() ? before[was[i]] : empty, after[is[i]]);
            else
                add(was[i], before[was[i]], empty);
        }
    }
    return entries;
}

HistoryJson HistoryEntryJson(const HistoryEntry& entry) {
    HistoryJson j = HistoryJson::object();
    j["action"] = entry.action;
    j["time"] = entry.stamp.time;
    j["user"] = entry.stamp.user;
    j["host"] = entry.stamp.host;
    j["version"] = entry.stamp.version;
    j["code"] = entry.code;
    if (entry.previousCode) j["previous_code"] = *entry.previousCode;
    j["slot"] = entry.slot;
    if (entry.id) j["id"] = ProgIdText(*entry.id);
    if (!entry.file.empty()) j["file"] = entry.file;
    if (!entry.restoredFrom.empty()) j["restored_from"] = entry.restoredFrom;
    HistoryJson changes = HistoryJson::array();
    for (const FieldChange& change : entry.changes) {
        changes.push_back(
            {{"field", change.field}, {"title", change.title}, {"before", change.before}, {"after", change.after}});
    }
    j["changes"] = std::move(changes);
    if (!entry.settings.is_null()) j["settings"] = entry.settings;
    return j;
}

std::string HistoryLine(const HistoryEntry& entry) {
    return HistoryEntryJson(entry).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

std::optional<HistoryEntry> ParseHistoryLine(std::string_view line) {
    const HistoryJson j = HistoryJson::parse(line, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    try {
        HistoryEntry entry{};
        entry.action = j.at("action").get<std::string>();
        entry.stamp.time = j.at("time").get<std::string>();
        entry.code = Code(j.at("code"));
        entry.stamp.user = j.value("user", "");
        entry.stamp.host = j.value("host", "");
        entry.stamp.version = j.value("version", "");
        if (j.contains("previous_code")) entry.previousCode = Code(j["previous_code"]);
        entry.slot = j.value("slot", -1);
        if (j.contains("id")) {
            const unsigned long id = std::stoul(j["id"].get<std::string>(), nullptr, 16);
            if (id > 0xFFFF) return std::nullopt;
            entry.id = static_cast<std::uint16_t>(id);
        }
        entry.file = j.value("file", "");
        entry.restoredFrom = j.value("restored_from", "");
        if (j.contains("changes")) {
            for (const HistoryJson& change : j["changes"]) {
                entry.changes.push_back({change.at("field").get<std::string>(), change.value("title", ""),
                                         change.value("before", HistoryJson()), change.value("after", HistoryJson())});
            }
        }
        if (j.contains("settings") && j["settings"].is_object()) entry.settings = j["settings"];
        return entry;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

HistoryEntry MaskSecrets(HistoryEntry entry) {
    for (FieldChange& change : entry.changes) {
        if (!IsSecret(change.field)) continue;
        Mask(change.before);
        Mask(change.after);
    }
    if (entry.settings.is_object()) {
        for (auto& item : entry.settings.items()) {
            if (IsSecret(item.key())) Mask(item.value());
        }
    }
    return entry;
}
