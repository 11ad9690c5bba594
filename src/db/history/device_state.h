// What a device holds compared with its card. DeviceStatusOf is the one rule:
// the list, its filter and count, `list --stale` and `--json`, `diff`, the
// visit list, the programming line's queue and the card sheet all ask it.
//
// The journal's run is the code's newest `program` entry, when it is the
// card's last run (RecordsLastRun); its check is the code's newest `check`
// entry after that entry (with no `program` entry, its newest `check`).
//  1. With the journal's run: a check that differed or could not read the
//     device, or no check after a run that was to be checked (the check was
//     cut off), is VerifyFailed. Otherwise the settings the run wrote are
//     compared with what the card would write now, by the rules of `diff`
//     (CheckSinceProgrammed): only a change the device would get makes it
//     Changed, else it is Programmed.
//  2. Without it (no journal, a copied database, a run on another computer
//     brought in by a merge or an import, an entry rotated away by an earlier
//     release) the card's own dates decide, as they travel with a card: no
//     programming date is Never, a later change date Changed, else
//     Programmed. A failed check not older than the card's programming date
//     makes a programmed or changed card VerifyFailed all the same.
// A run that passes its check, or a later check that passes, clears
// VerifyFailed; a later run without a check leaves the card to the rule.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/card/card.h"
#include "db/history/change_history.h"

// A card date is set when it is 0.001 or more and a real date (years 1 to
// 9999); anything else, NaN included, reads "never". The window, the list,
// the printers and the device state all use this one rule.
bool IsDateSet(double days);

// The wall-clock time of a journal entry, as the computer that wrote it read
// its clock, as a day count; nothing for a time not in the journal's form.
std::optional<double> EntryDayCount(std::string_view time);

// In the order of the list of devices to visit; Programmed last.
enum class DeviceState { Never, VerifyFailed, Changed, Programmed };

struct DeviceStatus {
    DeviceState state = DeviceState::Never;
    // Programmed, though the card changed since: outside what the device gets
    // alone (kOnlyDataChangedText).
    bool onlyDataChanged = false;
};

// A card's last programming run as its `program` entry records it.
struct LastProgramming {
    SettingsEntry_v20 written{};  // the settings the device was given (HistoryEntry::written)
    std::uint16_t id = 0;
    std::string time;           // the entry's time, as the journal has it
    bool checkPending = false;  // a check was to follow the run
};

// A device read back and compared with its card, as its `check` entry records it.
struct DeviceCheck {
    CheckResult result = CheckResult::Passed;
    std::string time;                 // the entry's time, as the journal has it
    std::vector<std::string> fields;  // Differed: the names of the fields that differed

    bool Failed() const { return result != CheckResult::Passed; }
};

// What the journal holds of one code's device: its newest run and the newest
// check after it (StateEntries).
struct DeviceRecord {
    std::optional<LastProgramming> run;
    std::optional<DeviceCheck> check;
};

// The record of a code's `program` and `check` entries (StateEntriesOf);
// either may be nullptr.
DeviceRecord DeviceRecordOf(const HistoryEntry* program, const HistoryEntry* check);

// The device of every code as a change journal records it, kept as the
// states need it. An empty one (no journal) leaves every card to its dates.
class ProgrammedDevices {
public:
    ProgrammedDevices() = default;
    // Reads the journal beside a database and its older copy
    // (DeviceStateEntries); a missing or unreadable journal gives an empty one.
    static ProgrammedDevices FromJournal(const std::filesystem::path& journal);

    // A `program` entry just written: it is its code's newest, and no check
    // comes after it yet.
    void Note(const HistoryEntry& program);
    // A `check` entry just written: its code's newest.
    void NoteCheck(const HistoryEntry& check);
    // What the journal holds of the code's device, or nullptr.
    const DeviceRecord* Find(std::uint32_t code) const;
    // The codes the journal holds a run or a check of.
    std::size_t size() const { return byCode_.size(); }

private:
    std::unordered_map<std::uint32_t, DeviceRecord> byCode_;
};

// Whether the newest run the journal records for a card's code is the card's
// own last one: it is, unless the card carries another programming ID with a
// later programming date (a run the journal never saw, on another computer,
// brought in with the card by a merge or an import).
bool RecordsLastRun(const SettingsEntry_v20& card, std::uint16_t id, std::string_view time);

// The state of `card`, given what the journal holds of its code's device
// (nullptr: nothing).
DeviceStatus DeviceStatusOf(const SettingsEntry_v20& card, const DeviceRecord* record);
// The same, the record found among `devices`.
DeviceStatus DeviceStatusOf(const SettingsEntry_v20& card, const ProgrammedDevices& devices);

// The check that makes a card VerifyFailed: the record's failed check, or for
// a run whose check never came, the run's time with the device not read back.
DeviceCheck FailedCheckOf(const DeviceRecord& record);
// What a failed check tells, `when` its time as the caller shows dates
// (UTF-8): "При проверке 16.12.2026 11:02 прибор не совпал с карточкой: поля
// IPLoc, Pin1" (the fields by their titles when `titles`), or "…: его не
// удалось считать".
std::string FailedCheckText(const DeviceCheck& check, std::string_view when, bool titles);

// Every state but Programmed: the device must be visited.
bool NeedsProgramming(DeviceState state);

// The operator's words: "Не программировалась", "Не совпал при проверке",
// "Изменена после программирования", "Запрограммирована" (UTF-8).
std::string_view DeviceStateTitle(DeviceState state);
// What the tool tip and the card sheet add to "Запрограммирована" for a card
// changed outside the image alone.
inline constexpr std::string_view kOnlyDataChangedText = "изменены только данные БД";
// The state's title with that note where it applies: "Запрограммирована
// (изменены только данные БД)".
std::string DeviceStatusText(const DeviceStatus& status);

// The word scripts read: "never", "verify_failed", "changed", "programmed".
std::string_view DeviceStateKey(DeviceState state);
