/*
 * Builds journal entries from card changes, programming runs and device checks, prints them as
 * JSON lines and reads such lines back. Writing has two routes: an entry is built first and
 * HistoryLine prints it, or CardLine prints straight from two cards for CardChangeLine and
 * TableChangeLines. Both share PlaceOf, the line-start helpers and the rules for what counts as a
 * change, and must give the same text, so a change to one route needs the same change in the
 * other. ParseHistoryLine tries two readers for plain lines, then the general JSON parser. Secrets
 * are masked on copies made for display, not in the journal lines.
 */
#include "db/history/change_history.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

#include "db/card/card_fields.h"
#include "db/card/card_json.h"
#include "db/card/field_value.h"
#include "db/history/check_line.h"
#include "db/history/program_line.h"
#include "db/history/settings_hex.h"

namespace {

// Indexed by the value of HistoryAction, so the order must follow the enum: Program is 2 and gives
// "program". The words are stored in journals and compared when read, so changing one affects how
// existing lines are understood.
constexpr std::string_view kActionKeys[] = {"save",  "delete",  "program", "import",
                                            "merge", "restore", "apply",   "check"};
// Runs parallel to kActionKeys. HistoryActionTitle loops over the size of the keys and takes the
// title at the same index, so both arrays must grow together.
constexpr std::string_view kActionTitles[] = {"Сохранение", "Удаление",       "Программирование", "Импорт",
                                              "Слияние",    "Восстановление", "Применение",       "Проверка"};
// Indexed by CheckResult. ReadCheck relies on "pending" standing first: it accepts index 0 under
// "check" and indexes 1 to 3 under "result".
constexpr std::string_view kCheckKeys[] = {"pending", "passed", "differed", "unread"};

HistoryJson ValueOf(const SettingsEntry_v20& card, const CardField& field) { return FieldJsonValue(card, field); }

bool SameBytes(const SettingsEntry_v20& a, const SettingsEntry_v20& b, const CardField& field) {
    return std::memcmp(reinterpret_cast<const char*>(&a) + field.offset,
                       reinterpret_cast<const char*>(&b) + field.offset, field.size) == 0;
}

bool Differs(const SettingsEntry_v20& a, const SettingsEntry_v20& b, const CardField& field) {
    // Equal bytes settle it cheaply. Where a text field's bytes differ, the texts themselves
    // decide, so leftovers after the terminator are no change: "AB\0x" and "AB\0y" count as equal.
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
    // Starting from the empty card gives every field not copied below its empty value.
    SettingsEntry_v20 written = EmptyCard();
    // The copy runs from the first byte of the record, so it relies on the settings block being at
    // the start of SettingsEntry_v20.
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
    // The lookup result is dereferenced without a test, so each name in kImageShapingFields must
    // stay in the field table under exactly that spelling.
    for (std::string_view name : kImageShapingFields)
        settings[std::string(name)] = ValueOf(written, *FindCardField(name));
    return settings;
}

// The settings a journal line of the earlier form names, as a card.
SettingsEntry_v20 WrittenFromJson(const HistoryJson& settings) {
    SettingsEntry_v20 card = EmptyCard();
    for (const auto& item : settings.items()) {
        // A name the field table does not know is skipped, and a field the line does not name
        // keeps its empty value.
        if (const CardField* field = FindCardField(item.key()))
            SetFieldFromJson(card, *field, nlohmann::json(item.value()));
    }
    // Going through WrittenCard drops whatever lies outside the settings block and the three
    // shaping fields, so a line of either form yields a card holding the same set of fields.
    return WrittenCard(card);
}

// The settings block and the shaping fields of the journal's "written" object.
SettingsEntry_v20 WrittenFromLine(const HistoryJson& written) {
    // A missing key or a value that is not a string throws here, and hex that does not decode
    // throws below. ParseHistoryLine catches these and rejects the whole line.
    std::optional<SettingsEntry_v20> card = SettingsFromHex(written.at("settings").get_ref<const std::string&>());
    if (!card) throw std::invalid_argument("settings");
    auto byteValue = [&](const char* key) {
        const HistoryJson& value = written.at(key);
        // The range is tested before the cast, since 256 would otherwise wrap to 0. A negative
        // number, a fraction or a string fails the type test first.
        if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0xFF) throw std::invalid_argument(key);
        return static_cast<std::uint8_t>(value.get<std::uint64_t>());
    };
    card->UseSim = byteValue("UseSim");
    card->BalEnable = byteValue("BalEnable");
    card->Version = byteValue("Version");
    return *card;
}

// Each field's value in the empty card, by its index in the field table: what
// a new card changes from and a removed one to.
const HistoryJson& EmptyValue(const CardField& field) {
    // Built once, on the first call, in the order of AllCardFields(), so that reading many lines
    // does not build the empty card again for each field.
    static const std::vector<HistoryJson> values = [] {
        std::vector<HistoryJson> made;
        const SettingsEntry_v20 empty = EmptyCard();
        for (const CardField& f : AllCardFields()) made.push_back(ValueOf(empty, f));
        return made;
    }();
    // The index comes from the field's address, so `field` must be an element of the table itself.
    // A reference to a copied CardField would give a meaningless index.
    return values[static_cast<std::size_t>(&field - AllCardFields().data())];
}

std::string TitleOf(const std::string& name, std::string fallback = {}) {
    const CardField* field = FindCardField(name);
    return field != nullptr ? std::string(field->title) : std::move(fallback);
}

// A new card's value, or a removed one's, with the empty card on the other side.
FieldChange OneSided(const std::string& name, const HistoryJson& value, ChangeForm form) {
    const CardField* field = FindCardField(name);
    // A name the table does not know has no empty value to show, so its other side becomes JSON
    // null.
    const HistoryJson empty = field != nullptr ? EmptyValue(*field) : HistoryJson();
    FieldChange change{name, TitleOf(name), empty, value};
    // The change is built as empty to value, which is right for a created card. For a removed one
    // the sides swap, so value V reads as V to empty.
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
    // The parser stores a non-negative integer as unsigned, so -5, 1.5 and "7" all fail the first
    // test. 4294967295 passes and 4294967296 throws instead of being cut to 32 bits.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0xFFFFFFFFu) throw std::invalid_argument("code");
    return value.get<std::uint32_t>();
}

}  // namespace

// The cast is used as an index with no range check, so a new HistoryAction needs its word in
// kActionKeys. The view points at a string literal and stays valid for the whole run.
std::string_view HistoryActionKey(HistoryAction action) { return kActionKeys[static_cast<int>(action)]; }

std::string HistoryActionTitle(std::string_view key) {
    for (std::size_t i = 0; i < std::size(kActionKeys); ++i) {
        if (kActionKeys[i] == key) return std::string(kActionTitles[i]);
    }
    return std::string(key);
}

// Both journal routes and the written settings go through this test. It matches by name, so a
// field renamed in the table must be renamed here too or it starts to count as a change.
bool CountsAsChange(const CardField& field) {
    return field.name != "EditDate" && field.name != "ProgDate" && field.name != "ImageTail";
}

std::vector<FieldChange> CardChanges(const SettingsEntry_v20& before, const SettingsEntry_v20& after) {
    std::vector<FieldChange> changes;
    // A quick way out for identical records. Records that differ can still give an empty list, for
    // instance when EditDate alone has changed.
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

namespace {

// Which code an entry of a card's change names, and its form.
struct CardPlace {
    std::uint32_t code = 0;
    // Set when the card is in use on both sides and its code changed.
    std::optional<std::uint32_t> previousCode;
    ChangeForm form = ChangeForm::Changed;
};

// Compares which sides are in use. A card going from code 5 to 7 gives code 7, previous code 5 and
// Changed; a card with code 5 that is emptied gives code 5 and Removed, with no previous code.
CardPlace PlaceOf(const SettingsEntry_v20& before, const SettingsEntry_v20& after) {
    CardPlace place;
    // Copies of the packed codes: a reference to one would be misaligned.
    const std::uint32_t was = before.KodUoo;
    const std::uint32_t is = after.KodUoo;
    // A removed card has no code on the `after` side, so the entry is filed under the code it had.
    place.code = IsSlotInUse(after) ? is : was;
    if (IsSlotInUse(before) && IsSlotInUse(after) && was != is) place.previousCode = was;
    if (!IsSlotInUse(before) && IsSlotInUse(after)) place.form = ChangeForm::Created;
    if (IsSlotInUse(before) && !IsSlotInUse(after)) place.form = ChangeForm::Removed;
    return place;
}

}  // namespace

HistoryEntry CardChangeEntry(HistoryAction action, const HistoryStamp& stamp, int slot, const SettingsEntry_v20& before,
                             const SettingsEntry_v20& after) {
    // The ID, file, source entry, written settings and check are not set here. Callers such as
    // ProgramEntry fill in what applies to them.
    HistoryEntry entry{};
    entry.action = HistoryActionKey(action);
    entry.stamp = stamp;
    entry.slot = slot;
    const CardPlace place = PlaceOf(before, after);
    entry.code = place.code;
    entry.previousCode = place.previousCode;
    entry.form = place.form;
    entry.changes = CardChanges(before, after);
    return entry;
}

HistoryEntry ProgramEntry(const HistoryStamp& stamp, int slot, const SettingsEntry_v20& before,
                          const SettingsEntry_v20& programmed) {
    HistoryEntry entry = CardChangeEntry(HistoryAction::Program, stamp, slot, before, programmed);
    // The braces make a plain copy of the packed ProgID, so the optional does not bind a reference
    // to a misaligned field.
    entry.id = std::uint16_t{programmed.ProgID};
    entry.written = WrittenCard(programmed);
    return entry;
}

HistoryEntry CheckEntry(const HistoryStamp& stamp, int slot, std::uint32_t code, std::uint16_t id, CheckResult result,
                        std::vector<std::string> fields) {
    HistoryEntry entry{};
    entry.action = HistoryActionKey(HistoryAction::Check);
    entry.stamp = stamp;
    entry.code = code;
    entry.slot = slot;
    entry.id = id;
    entry.check = result;
    entry.checkFields = std::move(fields);
    return entry;
}

std::string_view CheckResultKey(CheckResult result) { return kCheckKeys[static_cast<int>(result)]; }

std::string_view CheckOutcomeWords(CheckResult result) {
    // Pending and Unread leave the switch for the shared text below. Without a default, a compiler
    // that warns about unhandled enumerators will point here when one is added.
    switch (result) {
        case CheckResult::Passed: return "прибор совпал с карточкой";
        case CheckResult::Differed: return "прибор не совпал с карточкой";
        case CheckResult::Pending:
        case CheckResult::Unread: break;
    }
    return "прибор не считан";
}

std::string CheckOutcomeText(const HistoryEntry& check, bool titles) {
    std::string text = "Проверка: ";
    // An entry that carries no check at all reads like a pending one.
    text += CheckOutcomeWords(check.check.value_or(CheckResult::Pending));
    // The first separator also introduces the list, so no fields means no ": поля ". Two names A
    // and B give ": поля A, B".
    const char* separator = ": поля ";
    for (const std::string& name : check.checkFields) {
        text += separator;
        text += titles ? TitleOf(name, name) : name;
        separator = ", ";
    }
    return text;
}

namespace {

// The keys every form shares, in the journal's order.
HistoryJson EntryHead(const HistoryEntry& entry) {
    // Optional keys are left out when unset. LineStart and AppendPlace print the same keys by
    // hand, so a key added here belongs there too.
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
    // Comparing the optional directly is enough: an empty one is not equal to Pending.
    if (entry.check == CheckResult::Pending) j["check"] = std::string(CheckResultKey(CheckResult::Pending));
    return j;
}

// A check's outcome after the entry's fields: `"result"`, and the fields
// that differed when there are any.
bool HasOutcome(const HistoryEntry& entry) { return entry.check && *entry.check != CheckResult::Pending; }

// A value of a field as the journal writes it: texts, numbers and arrays of
// them by hand (thousands at a time in a whole-database import), anything
// else as the library prints it.
void AppendValue(std::string& out, const HistoryJson& value) {
    switch (value.type()) {
        case HistoryJson::value_t::string: out += JsonString(value.get_ref<const std::string&>()); return;
        case HistoryJson::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
        // Signed integers need their own case, since a negative number read as unsigned would
        // print as a huge value.
        case HistoryJson::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
        case HistoryJson::value_t::null: out += "null"; return;
        case HistoryJson::value_t::array:
            out += '[';
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (i > 0) out += ',';
                AppendValue(out, value[i]);
            }
            out += ']';
            return;
        // Takes booleans, fractions and objects. The replace handler matters because the library's
        // default one throws on broken UTF-8.
        default: out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); return;
    }
}

// The fields of the entry's form as one JSON object: a name given twice keeps
// its first place and its last value, as a JSON object read back would.
void AppendFields(std::string& out, const HistoryEntry& entry) {
    // Holds indexes into entry.changes. For changes A=1, B=2, A=3 it goes from [0, 1] to [2, 1],
    // so the output is A=3, then B=2.
    std::vector<std::size_t> kept;  // for each name in its first place, its last change
    kept.reserve(entry.changes.size());
    for (std::size_t i = 0; i < entry.changes.size(); ++i) {
        const auto same = std::find_if(kept.begin(), kept.end(),
                                       [&](std::size_t k) { return entry.changes[k].field == entry.changes[i].field; });
        if (same == kept.end())
            kept.push_back(i);
        else
            *same = i;
    }
    out += '{';
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const FieldChange& change = entry.changes[kept[k]];
        if (k > 0) out += ',';
        out += JsonString(change.field);
        out += ':';
        // A created or removed card stores one value per field. OneSided fills in the other side
        // from the empty card when the line is read, so a change to EmptyCard would also change
        // how existing lines read.
        switch (entry.form) {
            case ChangeForm::Changed:
                out += '[';
                AppendValue(out, change.before);
                out += ',';
                AppendValue(out, change.after);
                out += ']';
                break;
            case ChangeForm::Created: AppendValue(out, change.after); break;
            case ChangeForm::Removed: AppendValue(out, change.before); break;
        }
    }
    out += '}';
}

// Indexed by ChangeForm and used for both writing and reading, so the order must follow that enum.
constexpr std::string_view kFormKeys[] = {"changed", "created", "removed"};

void ReadChanges(const HistoryJson& j, HistoryEntry& entry) {
    if (j.contains("changes")) {
        // The earlier form: an array of {"field", "title", "before", "after"}.
        for (const HistoryJson& change : j["changes"]) {
            const std::string name = change.at("field").get<std::string>();
            // The title from the field table wins. The one stored in the line serves for a field
            // the table does not know, and a missing value becomes null.
            entry.changes.push_back({name, TitleOf(name, change.value("title", "")),
                                     change.value("before", HistoryJson()), change.value("after", HistoryJson())});
        }
        return;
    }
    // The first form key found decides and the rest are not looked at. A line with none of them is
    // still accepted, with no changes.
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
            // A changed field must be exactly a before and after pair. Anything else rejects the
            // line instead of leaving one side unset.
            if (!pair.is_array() || pair.size() != 2) throw std::invalid_argument(item.key());
            entry.changes.push_back({item.key(), TitleOf(item.key()), pair[0], pair[1]});
        }
        return;
    }
}

// A run's pending check (`"check":"pending"`), or a check's outcome
// (`"result"`, `"fields"`); a `check` entry must say how it went.
void ReadCheck(const HistoryJson& j, HistoryEntry& entry) {
    // Searches the words from `first` to `last` and returns the index as the CheckResult. Limiting
    // the range lets each key refuse words that belong to the other.
    auto keyed = [](const HistoryJson& value, std::size_t first, std::size_t last) {
        if (value.is_string()) {
            for (std::size_t i = first; i <= last; ++i)
                if (kCheckKeys[i] == value.get_ref<const std::string&>()) return static_cast<CheckResult>(i);
        }
        throw std::invalid_argument("check");
    };
    if (j.contains("check")) entry.check = keyed(j["check"], 0, 0);
    if (j.contains("result")) {
        // A line holds either a pending check or an outcome, so one with both "check" and "result"
        // is rejected.
        if (entry.check) throw std::invalid_argument("result");
        entry.check = keyed(j["result"], 1, std::size(kCheckKeys) - 1);
        if (j.contains("fields")) {
            if (!j["fields"].is_array()) throw std::invalid_argument("fields");
            for (const HistoryJson& name : j["fields"]) entry.checkFields.push_back(name.get<std::string>());
        }
    } else if (j.contains("fields") || entry.action == HistoryActionKey(HistoryAction::Check)) {
        // Reached without "result": a list of fields has no outcome to belong to, and a `check`
        // entry is incomplete even if it says "check":"pending".
        throw std::invalid_argument("result");
    }
}

}  // namespace

HistoryJson HistoryEntryJson(const HistoryEntry& entry, bool showSecrets) {
    // Masking works on a copy, so the caller's entry keeps its values.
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
        // MaskSecrets covers the changes, while the written settings are still a card at that
        // point. They are masked here, once they have become named JSON values.
        if (!showSecrets) {
            for (auto& item : settings.items()) {
                if (IsSecret(item.key())) Mask(item.value());
            }
        }
        j["settings"] = std::move(settings);
    }
    if (HasOutcome(shown)) {
        j["result"] = std::string(CheckResultKey(*shown.check));
        // Present as an empty array when nothing differed, unlike the journal line, which leaves
        // the key out.
        HistoryJson fields = HistoryJson::array();
        for (const std::string& name : shown.checkFields) fields.push_back({{"field", name}, {"title", TitleOf(name)}});
        j["fields"] = std::move(fields);
    }
    return j;
}

namespace {

// A text as the journal prints it: JSON, broken UTF-8 replaced.
std::string JsonText(const std::string& text) {
    // User, host and file names may hold bytes that are not valid UTF-8. The library's default
    // handler would throw on them and the entry would not be printed.
    return HistoryJson(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// What every entry of one run of the program shares, printed once a batch:
// `{"action":…,"time":…,"user":…,"host":…,"version":…`.
std::string LineStart(std::string_view action, const HistoryStamp& stamp) {
    // The object is left open and ends without a comma. Each later part brings its own leading
    // comma, and the caller closes the brace.
    return "{\"action\":" + JsonText(std::string(action)) + ",\"time\":" + JsonText(stamp.time) +
           ",\"user\":" + JsonText(stamp.user) + ",\"host\":" + JsonText(stamp.host) +
           ",\"version\":" + JsonText(stamp.version);
}

// The entry's own place: `,"code":…` up to `restored_from`, the texts of the
// file and the source entry already printed (empty: left out).
void AppendPlace(std::string& line, std::uint32_t code, std::optional<std::uint32_t> previousCode, int slot,
                 std::optional<std::uint16_t> id, const std::string& fileText, const std::string& restoredText) {
    line += ",\"code\":" + std::to_string(code);
    if (previousCode) line += ",\"previous_code\":" + std::to_string(*previousCode);
    line += ",\"slot\":" + std::to_string(slot);
    if (id) line += ",\"id\":" + JsonText(ProgIdText(*id));
    // These texts arrive with their quotes, so an empty name sent through JsonText would be two
    // characters long and would be printed. Callers pass an empty string to leave the key out.
    if (!fileText.empty()) line += ",\"file\":" + fileText;
    if (!restoredText.empty()) line += ",\"restored_from\":" + restoredText;
}

void AppendFormKey(std::string& line, ChangeForm form) {
    line += ",\"";
    line += kFormKeys[static_cast<int>(form)];
    line += "\":";
}

}  // namespace

// Prints the parts in a fixed order: run, place, pending check, form, written settings, outcome.
// CardLine must match it for the parts they share.
std::string HistoryLine(const HistoryEntry& entry) {
    std::string line = LineStart(entry.action, entry.stamp);
    AppendPlace(line, entry.code, entry.previousCode, entry.slot, entry.id,
                entry.file.empty() ? std::string() : JsonText(entry.file),
                entry.restoredFrom.empty() ? std::string() : JsonText(entry.restoredFrom));
    if (entry.check == CheckResult::Pending) line += R"(,"check":"pending")";
    AppendFormKey(line, entry.form);
    AppendFields(line, entry);
    if (entry.written) {
        // The settings block and these three numbers are all that WrittenCard keeps, so
        // WrittenFromLine can rebuild the card from them.
        const SettingsEntry_v20& written = *entry.written;
        line += R"(,"written":{"settings":")" + SettingsHex(written) + R"(","UseSim":)" +
                std::to_string(written.UseSim) + R"(,"BalEnable":)" + std::to_string(written.BalEnable) +
                R"(,"Version":)" + std::to_string(written.Version) + '}';
    }
    if (HasOutcome(entry)) {
        line += R"(,"result":")";
        line += CheckResultKey(*entry.check);
        line += '"';
        if (!entry.checkFields.empty()) {
            line += R"(,"fields":[)";
            for (std::size_t i = 0; i < entry.checkFields.size(); ++i) {
                if (i > 0) line += ',';
                line += JsonText(entry.checkFields[i]);
            }
            line += ']';
        }
    }
    line += "}\n";
    return line;
}

namespace {

// A card's value as the journal prints it, straight from the card: the text
// AppendValue gives for the value FieldJsonValue builds.
void AppendCardValue(std::string& line, const SettingsEntry_v20& card, const CardField& field) {
    line += FieldJson(card, field);
}

// The line of one card's change in `slot`, printed straight from the cards:
// HistoryLine(CardChangeEntry(…)) to the byte. `start` (LineStart), the file's
// and the source entry's texts come printed. Empty for a card that did not
// change, unless `evenUnchanged`.
std::string CardLine(const std::string& start, const std::string& fileText, int slot, const SettingsEntry_v20& before,
                     const SettingsEntry_v20& after, const std::string& restoredText, bool evenUnchanged) {
    // Follows PlaceOf and CardChanges step by step without building an entry. The comparison and
    // the field filter below must stay the same as in CardChanges.
    const CardPlace place = PlaceOf(before, after);
    std::string line = start;
    AppendPlace(line, place.code, place.previousCode, slot, std::nullopt, fileText, restoredText);
    AppendFormKey(line, place.form);
    line += '{';
    bool any = false;
    if (std::memcmp(reinterpret_cast<const std::uint8_t*>(&before), reinterpret_cast<const std::uint8_t*>(&after),
                    kCardSize) != 0) {
        for (const CardField& field : AllCardFields()) {
            if (!CountsAsChange(field) || !Differs(before, after, field)) continue;
            if (any) line += ',';
            any = true;
            line += '"';
            line += field.name;  // the table's names need no escapes
            line += "\":";
            switch (place.form) {
                case ChangeForm::Changed:
                    line += '[';
                    AppendCardValue(line, before, field);
                    line += ',';
                    AppendCardValue(line, after, field);
                    line += ']';
                    break;
                case ChangeForm::Created: AppendCardValue(line, after, field); break;
                case ChangeForm::Removed: AppendCardValue(line, before, field); break;
            }
        }
    }
    // This is known only after the fields have been walked, so the start already printed is
    // dropped. A card where only ProgDate differs ends here in a table import.
    if (!any && !evenUnchanged) return {};
    // The first brace closes the fields, the second the entry.
    line += "}}\n";
    return line;
}

}  // namespace

std::string TableChangeLines(HistoryAction action, const HistoryStamp& stamp, const CardTable& before,
                             const CardTable& after, const std::string& file) {
    // Slots of each code in slot order; the n-th card of a code before pairs with its n-th after.
    using Slots = std::map<std::uint32_t, std::vector<int>>;
    // Slots are visited in rising order, so each code's list is sorted, which the pairing by
    // position below depends on. Unused slots are skipped.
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
    // Takes the missing side of a pair, so that PlaceOf reports the other card as created or
    // removed.
    const SettingsEntry_v20 empty = EmptyCard();
    const std::string start = LineStart(HistoryActionKey(action), stamp);
    const std::string fileText = file.empty() ? std::string() : JsonText(file);
    std::string lines;
    auto add = [&](int slot, const SettingsEntry_v20& from, const SettingsEntry_v20& to) {
        lines += CardLine(start, fileText, slot, from, to, {}, false);
    };
    // Lets slotsOf return a reference for a code that has no slots. A temporary vector would be
    // gone by the time the caller used it.
    static const std::vector<int> kNone;
    auto slotsOf = [](const Slots& slots, std::uint32_t code) -> const std::vector<int>& {
        const auto it = slots.find(code);
        return it == slots.end() ? kNone : it->second;
    };
    // The map keeps codes sorted, so lines come in rising order of the old codes, followed by the
    // codes found only in the new table. Old 3 and 9 with new 1 and 9 give 3, 9, 1.
    std::vector<std::uint32_t> codes;
    for (const auto& [code, slots] : old) codes.push_back(code);
    for (const auto& [code, slots] : now) {
        if (!old.count(code)) codes.push_back(code);
    }
    for (std::uint32_t code : codes) {
        const std::vector<int>& was = slotsOf(old, code);
        const std::vector<int>& is = slotsOf(now, code);
        // With code 7 in slots 2 and 5 before and only in 5 after, the old card of slot 2 pairs
        // with the new one of slot 5, and the old card of slot 5 is printed as removed. Pairs
        // share their code, so a card given a new code appears as one removal and one creation.
        for (std::size_t i = 0; i < std::max(was.size(), is.size()); ++i) {
            // The line names the slot the card has now, or its old slot if it is gone.
            if (i < is.size())
                add(is[i], i < was.size() ? before[was[i]] : empty, after[is[i]]);
            else
                add(was[i], before[was[i]], empty);
        }
    }
    return lines;
}

// Returns a line even when no field changed, with an empty object under the form key, so one call
// gives one journal line.
std::string CardChangeLine(HistoryAction action, const HistoryStamp& stamp, int slot, const SettingsEntry_v20& before,
                           const SettingsEntry_v20& after, const std::string& restoredFrom) {
    return CardLine(LineStart(HistoryActionKey(action), stamp), {}, slot, before, after,
                    restoredFrom.empty() ? std::string() : JsonText(restoredFrom), true);
}

std::optional<HistoryEntry> ParseHistoryLine(std::string_view line) {
    // Both readers get the raw line first. If neither takes it, the general parser below decides.
    if (std::optional<HistoryEntry> run = ReadPlainProgramLine(line)) return run;
    if (std::optional<HistoryEntry> check = ReadPlainCheckLine(line)) return check;
    // With exceptions off, broken text gives a discarded value, which is not an object, so a torn
    // line ends at the next test.
    const HistoryJson j = HistoryJson::parse(line, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    try {
        HistoryEntry entry{};
        // Action, time and code are read with at(), which throws when the key is missing. The
        // other keys have defaults, but a value of the wrong type still throws and rejects the
        // line.
        entry.action = j.at("action").get<std::string>();
        entry.stamp.time = j.at("time").get<std::string>();
        entry.code = Code(j.at("code"));
        entry.stamp.user = j.value("user", "");
        entry.stamp.host = j.value("host", "");
        entry.stamp.version = j.value("version", "");
        if (j.contains("previous_code")) entry.previousCode = Code(j["previous_code"]);
        entry.slot = j.value("slot", -1);
        if (j.contains("id")) {
            // The ID is stored as hexadecimal text, so "00FF" is 255. Text that is not a number
            // makes stoul throw, which is caught below.
            const unsigned long id = std::stoul(j["id"].get<std::string>(), nullptr, 16);
            // Tested before the cast, since hexadecimal 10000 would otherwise be cut to 0.
            if (id > 0xFFFF) return std::nullopt;
            entry.id = static_cast<std::uint16_t>(id);
        }
        entry.file = j.value("file", "");
        entry.restoredFrom = j.value("restored_from", "");
        ReadChanges(j, entry);
        if (j.contains("written")) {
            // The newer "written" object takes precedence. The "settings" object of the earlier
            // form is read when "written" is absent.
            entry.written = WrittenFromLine(j["written"]);
        } else if (j.contains("settings") && j["settings"].is_object()) {
            entry.written = WrittenFromJson(j["settings"]);
        }
        // Must come after the action is read, because ReadCheck demands a result when the action
        // is "check".
        ReadCheck(j, entry);
        return entry;
    } catch (const std::exception&) {
        // Covers the JSON library's errors, stoul's and those thrown by the helpers above, so a
        // damaged line gives nothing and the caller sees no exception.
        return std::nullopt;
    }
}

// Takes the entry by value and changes that copy. The written settings are left as they are;
// HistoryEntryJson masks those itself.
HistoryEntry MaskSecrets(HistoryEntry entry) {
    for (FieldChange& change : entry.changes) {
        if (!IsSecret(change.field)) continue;
        Mask(change.before);
        Mask(change.after);
    }
    return entry;
}
