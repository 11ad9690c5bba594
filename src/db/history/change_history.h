// The entries of the change history: what the program did to a card, who did
// it and when, and every field that changed, before and after, in the form
// `show --json` prints a field. One entry is one JSON object on one line.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/card/card.h"
#include "db/history/history_stamp.h"

struct CardField;

enum class HistoryAction { Save, Delete, Program, Import, Merge, Restore, Apply };

// The word an entry carries: "save", "delete", "program", "import", "merge",
// "restore", "apply".
std::string_view HistoryActionKey(HistoryAction action);
// The operator's word for an entry's action (UTF-8); an unknown key stays as it is.
std::string HistoryActionTitle(std::string_view key);

using HistoryJson = nlohmann::ordered_json;

struct FieldChange {
    std::string field;  // the record's name, "Object"
    std::string title;  // the operator's name, "Наименование объекта"
    HistoryJson before;
    HistoryJson after;
};

struct HistoryEntry {
    std::string action;
    HistoryStamp stamp;
    std::uint32_t code = 0;                     // the card's code after the change; a deleted card's own
    std::optional<std::uint32_t> previousCode;  // a save that changed the code of a card in use
    int slot = -1;
    std::optional<std::uint16_t> id;  // program: the new ID
    std::string file;                 // import, merge, apply: the file the cards came from
    std::string restoredFrom;         // restore: the time of the entry whose version was restored
    std::vector<FieldChange> changes;
    // program: the device settings written and the fields that shaped the
    // image (UseSim, BalEnable, Version); null otherwise
    HistoryJson settings;
};

// The change and programming dates (every save and run stamps them; the entry's
// own time says when) and the image tail (drawn afresh for every image) are no
// changes; every other field of the record is.
bool CountsAsChange(const CardField& field);

// The fields that count as changes and differ from `before` to `after`, in
// record order. Texts compare up to their NUL.
std::vector<FieldChange> CardChanges(const SettingsEntry_v20& before, const SettingsEntry_v20& after);

// The entry of one card's change in `slot`: an empty `before` is a new card,
// an empty `after` a removed one.
HistoryEntry CardChangeEntry(HistoryAction action, const HistoryStamp& stamp, int slot, const SettingsEntry_v20& before,
                             const SettingsEntry_v20& after);

// The `program` entry of the card in `slot`, stamped by the run: its new ID,
// the ID and date changes, and the settings the device now holds.
HistoryEntry ProgramEntry(const HistoryStamp& stamp, int slot, const SettingsEntry_v20& before,
                          const SettingsEntry_v20& programmed);

// One entry for each card that differs between the two tables, none for an
// unchanged card. Cards pair by code, in slot order where a code repeats, so
// a card that only moved to another slot has no entry.
std::vector<HistoryEntry> TableChangeEntries(HistoryAction action, const HistoryStamp& stamp, const CardTable& before,
                                             const CardTable& after, const std::string& file);

// The entry as a JSON object, keys in the journal's order.
HistoryJson HistoryEntryJson(const HistoryEntry& entry);
// The same object as one line, line feed included.
std::string HistoryLine(const HistoryEntry& entry);
// Nothing for a line that is not an entry: torn, damaged, or missing the
// action, the time or the code.
std::optional<HistoryEntry> ParseHistoryLine(std::string_view line);

// The entry with PINs, PUKs and passwords shown as kSecretMask; an empty one
// stays empty.
HistoryEntry MaskSecrets(HistoryEntry entry);
