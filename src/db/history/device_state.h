// What a device holds compared with its card. Where the change journal holds
// the card's last programming run, the settings that run wrote are compared
// with what the card would write now, by the rules of `diff`
// (CheckSinceProgrammed): only a change the device would get counts. Where it
// holds none (no journal, a copied database, an entry rotated away by an
// earlier release) the card's own dates decide, as they travel with a card
// through export, import and merge. DeviceStatusOf is the one rule: the list,
// its filter and count, `list --stale` and `--json`, the visit list and the
// card sheet all ask it.
#pragma once

#include <cstdint>
#include <filesystem>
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

enum class DeviceState { Never, Changed, Programmed };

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
    std::string time;  // the entry's time, as the journal has it
};

// The newest `program` entry of every code in a change journal, kept as the
// states need it. An empty one (no journal) leaves every card to its dates.
class ProgrammedDevices {
public:
    ProgrammedDevices() = default;
    // Reads the journal beside a database and its older copy
    // (LastProgramEntries); a missing or unreadable journal gives an empty one.
    static ProgrammedDevices FromJournal(const std::filesystem::path& journal);

    // A `program` entry just written: it is its code's newest.
    void Note(const HistoryEntry& program);
    // The code's newest run, or nullptr.
    const LastProgramming* Find(std::uint32_t code) const;
    std::size_t size() const { return byCode_.size(); }

private:
    std::unordered_map<std::uint32_t, LastProgramming> byCode_;
};

// Whether the newest run the journal records for a card's code is the card's
// own last one: it is, unless the card carries another programming ID with a
// later programming date (a run the journal never saw, on another computer,
// brought in with the card by a merge or an import).
bool RecordsLastRun(const SettingsEntry_v20& card, std::uint16_t id, std::string_view time);

// The state of `card`, given the newest run the journal records for its code
// (nullptr: none).
DeviceStatus DeviceStatusOf(const SettingsEntry_v20& card, const LastProgramming* last);
// The same, the run found among `devices`.
DeviceStatus DeviceStatusOf(const SettingsEntry_v20& card, const ProgrammedDevices& devices);

// The first two states: the device must be visited.
bool NeedsProgramming(DeviceState state);

// The operator's words: "Не программировалась", "Изменена после
// программирования", "Запрограммирована" (UTF-8).
std::string_view DeviceStateTitle(DeviceState state);
// What the tool tip and the card sheet add to "Запрограммирована" for a card
// changed outside the image alone.
inline constexpr std::string_view kOnlyDataChangedText = "изменены только данные БД";
// The state's title with that note where it applies: "Запрограммирована
// (изменены только данные БД)".
std::string DeviceStatusText(const DeviceStatus& status);

// The word scripts read: "never", "changed", "programmed".
std::string_view DeviceStateKey(DeviceState state);
