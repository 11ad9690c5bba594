// One entry of the change history as the program holds it: what was done to
// a card, who did it and when, and each field before and after.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "db/card/card.h"
#include "db/history/history_stamp.h"

using HistoryJson = nlohmann::ordered_json;

struct FieldChange {
    std::string field;  // the record's name, "Object"
    std::string title;  // the operator's name, "Наименование объекта"
    HistoryJson before;
    HistoryJson after;
};

// How an entry holds its fields: each change before and after, the values of
// a card new to its slot (the empty card before), or those of a card removed
// from it (the empty card after). In memory every form is a list of changes.
enum class ChangeForm { Changed, Created, Removed };

// A device read back and compared with its card. A `program` entry whose run
// is to be checked says Pending; the `check` entry that follows says how it
// went: the device matched, differed, or could not be read back (the check
// failed or was stopped).
enum class CheckResult { Pending, Passed, Differed, Unread };

struct HistoryEntry {
    std::string action;
    HistoryStamp stamp;
    std::uint32_t code = 0;                     // the card's code after the change; a deleted card's own
    std::optional<std::uint32_t> previousCode;  // a save that changed the code of a card in use
    int slot = -1;
    std::optional<std::uint16_t> id;  // program: the new ID
    std::string file;                 // import, merge, apply: the file the cards came from
    std::string restoredFrom;         // restore: the time of the entry whose version was restored
    ChangeForm form = ChangeForm::Changed;
    std::vector<FieldChange> changes;
    // program: the device settings written (the settings block without its
    // tail) and the fields that shaped the image (UseSim, BalEnable, Version),
    // as a card whose other fields are empty
    std::optional<SettingsEntry_v20> written;
    // program: Pending when a check follows; check: its outcome
    std::optional<CheckResult> check;
    std::vector<std::string> checkFields;  // check, Differed: the names of the fields that differed
};
