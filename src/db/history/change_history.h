// The entries of the change history: what the program did to a card, who did
// it and when, and every field that changed, before and after, in the form
// `show --json` prints a field. One entry is one JSON object on one line, in
// the journal's compact form (a new card's values once, a programming run's
// settings as the bytes written); `history --json` prints the full form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/card/card.h"
#include "db/history/history_entry.h"

struct CardField;

enum class HistoryAction { Save, Delete, Program, Import, Merge, Restore, Apply, Check };

// The word an entry carries: "save", "delete", "program", "import", "merge",
// "restore", "apply", "check".
std::string_view HistoryActionKey(HistoryAction action);
// The operator's word for an entry's action (UTF-8); an unknown key stays as it is.
std::string HistoryActionTitle(std::string_view key);

// The change and programming dates (every save and run stamps them; the entry's
// own time says when) and the image tail (drawn afresh for every image) are no
// changes; every other field of the record is.
bool CountsAsChange(const CardField& field);

// The fields that count as changes and differ from `before` to `after`, in
// record order. Texts compare up to their NUL.
std::vector<FieldChange> CardChanges(const SettingsEntry_v20& before, const SettingsEntry_v20& after);

// The entry of one card's change in `slot`: an empty `before` is a new card
// (ChangeForm::Created), an empty `after` a removed one (ChangeForm::Removed).
HistoryEntry CardChangeEntry(HistoryAction action, const HistoryStamp& stamp, int slot, const SettingsEntry_v20& before,
                             const SettingsEntry_v20& after);

// The `program` entry of the card in `slot`, stamped by the run: its new ID,
// the ID and date changes, and the settings the device now holds.
HistoryEntry ProgramEntry(const HistoryStamp& stamp, int slot, const SettingsEntry_v20& before,
                          const SettingsEntry_v20& programmed);

// The `check` entry of the card in `slot` with `code`: its device read back
// and compared with it, after the run that gave the device ID `id` (or, for a
// device read on its own, the ID the card carries). `fields`: the names of
// the fields that differed (the record's names, "Version" for the firmware
// generation). It changes no field.
HistoryEntry CheckEntry(const HistoryStamp& stamp, int slot, std::uint32_t code, std::uint16_t id, CheckResult result,
                        std::vector<std::string> fields = {});

// The word of a check's outcome in the journal: "pending", "passed",
// "differed", "unread".
std::string_view CheckResultKey(CheckResult result);
// A check's outcome in the operator's words (UTF-8): "прибор совпал с
// карточкой", "прибор не совпал с карточкой", "прибор не считан" (a run whose
// check never came counts as not read back).
std::string_view CheckOutcomeWords(CheckResult result);
// A `check` entry in the operator's words (UTF-8): "Проверка: прибор совпал с
// карточкой", "Проверка: прибор не совпал с карточкой: поля …" (the fields by
// their titles when `titles`, else by their names), "Проверка: прибор не
// считан".
std::string CheckOutcomeText(const HistoryEntry& check, bool titles);

// The journal line of CardChangeEntry(…) with `restoredFrom`, printed straight
// from the cards (what HistoryLine would print for it).
std::string CardChangeLine(HistoryAction action, const HistoryStamp& stamp, int slot, const SettingsEntry_v20& before,
                           const SettingsEntry_v20& after, const std::string& restoredFrom = {});

// The journal lines of every card that differs between the two tables, one
// after another, none for an unchanged card, each naming `file`. Cards pair by
// code, in slot order where a code repeats, so a card that only moved to
// another slot has no line. Printed straight from the cards: a whole-database
// import keeps no entries in memory.
std::string TableChangeLines(HistoryAction action, const HistoryStamp& stamp, const CardTable& before,
                             const CardTable& after, const std::string& file);

// The entry as `history --json` prints it, whatever form the journal holds it
// in: every change as {"field", "title", "before", "after"} and a programming
// run's "settings" as an object of fields; PINs, PUKs and passwords as
// kSecretMask unless `showSecrets`.
HistoryJson HistoryEntryJson(const HistoryEntry& entry, bool showSecrets);
// The entry as one line of the journal, line feed included.
std::string HistoryLine(const HistoryEntry& entry);
// Nothing for a line that is not an entry: torn, damaged, or missing the
// action, the time or the code. Reads every form the journal has held.
std::optional<HistoryEntry> ParseHistoryLine(std::string_view line);

// The entry with its changed PINs, PUKs and passwords shown as kSecretMask;
// an empty one stays empty.
HistoryEntry MaskSecrets(HistoryEntry entry);
