#include "db/history/change_history.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "db/card/card_fields.h"
#include "db/card/card_json.h"
#include "db/card/field_value.h"

namespace {

constexpr std::string_view kActionKeys[] = {"save", "delete", "program", "import", "merge", "restore", "apply"};
constexpr std::string_view kActionTitles[] = {"Сохранение", "Удаление",       "Программирование", "Импорт",
                                              "Слияние",    "Восстановление", "Применение"};

HistoryJson ValueOf(const SettingsEntry_v20& card, const CardField& field) {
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

// What a device holds after a run, as a card: the settings block (its tail
// drawn afresh for the image, so left out) and the fields that shaped the
// image; the rest empty.
SettingsEntry_v20 WrittenCard(const SettingsEntry_v20& card) {
    SettingsEntry_v20 written = EmptyCard();
    std::memcpy(&written, &card, kDeviceSettingsSize);
    written.UseSim = card.UseSim;
    written.BalEnable = card.BalEnable;
    written.Version = card.Version;
    return written;
}

// The settings written as `history --json` prints them: each field as
// `show --json` prints it.
HistoryJson WrittenSettingsJson(const SettingsEntry_v20& written) {
    HistoryJson settings = HistoryJson::object();
    for (const CardField& field : SettingsFields()) {
        if (CountsAsChange(field)) settings[std::string(field.name)] = ValueOf(written, field);
    }
    for (std::string_view name : kImageShapingFields)
        settings[std::string(name)] = ValueOf(written, *FindCardField(name));
    return settings;
}

// The settings a journal line of the earlier form names, as a card.
SettingsEntry_v20 WrittenFromJson(const HistoryJson& settings) {
    SettingsEntry_v20 card = EmptyCard();
    for (const auto& item : settings.items()) {
        if (const CardField* field = FindCardField(item.key()))
            SetFieldFromJson(card, *field, nlohmann::json(item.value()));
    }
    return WrittenCard(card);
}

constexpr char kHexDigits[] = "0123456789abcdef";

std::string HexOf(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string text(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        text[2 * i] = kHexDigits[bytes[i] >> 4];
        text[2 * i + 1] = kHexDigits[bytes[i] & 0xF];
    }
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The settings block and the shaping fields of the journal's "written" object.
SettingsEntry_v20 WrittenFromLine(const HistoryJson& written) {
    const std::string& hex = written.at("settings").get_ref<const std::string&>();
    if (hex.size() != 2 * kDeviceSettingsSize) throw std::invalid_argument("settings");
    SettingsEntry_v20 card = EmptyCard();
    auto* bytes = reinterpret_cast<std::uint8_t*>(&card);
    for (std::size_t i = 0; i < kDeviceSettingsSize; ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) throw std::invalid_argument("settings");
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    auto byteValue = [&](const char* key) {
        const HistoryJson& value = written.at(key);
        if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0xFF) throw std::invalid_argument(key);
        return static_cast<std::uint8_t>(value.get<std::uint64_t>());
    };
    card.UseSim = byteValue("UseSim");
    card.BalEnable = byteValue("BalEnable");
    card.Version = byteValue("Version");
    return card;
}

// Each field's value in the empty card, by its index in the field table: what
// a new card changes from and a removed one to.
const HistoryJson& EmptyValue(const CardField& field) {
    static const std::vector<HistoryJson> values = [] {
        std::vector<HistoryJson> made;
        const SettingsEntry_v20 empty = EmptyCard();
        for (const CardField& f : AllCardFields()) made.push_back(ValueOf(empty, f));
        return made;
    }();
    return values[static_cast<std::size_t>(&field - AllCardFields().data())];
}

std::string TitleOf(const std::string& name, std::string fallback = {}) {
    const CardField* field = FindCardField(name);
    return field != nullptr ? std::string(field->title) : std::move(fallback);
}

// A new card's value, or a removed one's, with the empty card on the other side.
FieldChange OneSided(const std::string& name, const HistoryJson& value, ChangeForm form) {
    const CardField* field = FindCardField(name);
    const HistoryJson empty = field != nullptr ? EmptyValue(*field) : HistoryJson();
    FieldChange change{name, TitleOf(name), empty, value};
    if (form == ChangeForm::Removed) std::swap(change.before, change.after);
    return change;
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
            {std::string(field.name), std::string(field.title), ValueOf(before, field), ValueOf(after, field)});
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
    if (!IsSlotInUse(before) && IsSlotInUse(after)) entry.form = ChangeForm::Created;
    if (IsSlotInUse(before) && !IsSlotInUse(after)) entry.form = ChangeForm::Removed;
    entry.changes = CardChanges(before, after);
    return entry;
}

HistoryEntry ProgramEntry(const HistoryStamp& stamp, int slot, const SettingsEntry_v20& before,
                          const SettingsEntry_v20& programmed) {
    HistoryEntry entry = CardChangeEntry(HistoryAction::Program, stamp, slot, before, programmed);
    entry.id = std::uint16_t{programmed.ProgID};
    entry.written = WrittenCard(programmed);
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

namespace {

// The keys every form shares, in the journal's order.
HistoryJson EntryHead(const HistoryEntry& entry) {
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
    return j;
}

HistoryJson FieldsObject(const HistoryEntry& entry) {
    HistoryJson fields = HistoryJson::object();
    for (const FieldChange& change : entry.changes) {
        switch (entry.form) {
            case ChangeForm::Changed: fields[change.field] = HistoryJson::array({change.before, change.after}); break;
            case ChangeForm::Created: fields[change.field] = change.after; break;
            case ChangeForm::Removed: fields[change.field] = change.before; break;
        }
    }
    return fields;
}

constexpr std::string_view kFormKeys[] = {"changed", "created", "removed"};

void ReadChanges(const HistoryJson& j, HistoryEntry& entry) {
    if (j.contains("changes")) {
        // The earlier form: an array of {"field", "title", "before", "after"}.
        for (const HistoryJson& change : j["changes"]) {
            const std::string name = change.at("field").get<std::string>();
            entry.changes.push_back({name, TitleOf(name, change.value("title", "")),
                                     change.value("before", HistoryJson()), change.value("after", HistoryJson())});
        }
        return;
    }
    for (ChangeForm form : {ChangeForm::Changed, ChangeForm::Created, ChangeForm::Removed}) {
        const auto key = std::string(kFormKeys[static_cast<int>(form)]);
        if (!j.contains(key)) continue;
        const HistoryJson& fields = j[key];
        if (!fields.is_object()) throw std::invalid_argument(key);
        entry.form = form;
        for (const auto& item : fields.items()) {
            if (form != ChangeForm::Changed) {
                entry.changes.push_back(OneSided(item.key(), item.value(), form));
                continue;
            }
            const HistoryJson& pair = item.value();
            if (!pair.is_array() || pair.size() != 2) throw std::invalid_argument(item.key());
            entry.changes.push_back({item.key(), TitleOf(item.key()), pair[0], pair[1]});
        }
        return;
    }
}

}  // namespace

HistoryJson HistoryEntryJson(const HistoryEntry& entry, bool showSecrets) {
    const HistoryEntry shown = showSecrets ? entry : MaskSecrets(entry);
    HistoryJson j = EntryHead(shown);
    HistoryJson changes = HistoryJson::array();
    for (const FieldChange& change : shown.changes) {
        changes.push_back(
            {{"field", change.field}, {"title", change.title}, {"before", change.before}, {"after", change.after}});
    }
    j["changes"] = std::move(changes);
    if (shown.written) {
        HistoryJson settings = WrittenSettingsJson(*shown.written);
        if (!showSecrets) {
            for (auto& item : settings.items()) {
                if (IsSecret(item.key())) Mask(item.value());
            }
        }
        j["settings"] = std::move(settings);
    }
    return j;
}

std::string HistoryLine(const HistoryEntry& entry) {
    HistoryJson j = EntryHead(entry);
    j[std::string(kFormKeys[static_cast<int>(entry.form)])] = FieldsObject(entry);
    if (entry.written) {
        const SettingsEntry_v20& written = *entry.written;
        j["written"] = {{"settings", HexOf(&written, kDeviceSettingsSize)},
                        {"UseSim", written.UseSim},
                        {"BalEnable", written.BalEnable},
                        {"Version", written.Version}};
    }
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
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
        ReadChanges(j, entry);
        if (j.contains("written")) {
            entry.written = WrittenFromLine(j["written"]);
        } else if (j.contains("settings") && j["settings"].is_object()) {
            entry.written = WrittenFromJson(j["settings"]);
        }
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
    return entry;
}
