// What the change history tells about a card beyond its entries: its last
// programming run and the check after it, the settings that run wrote, and
// the card as an earlier entry left it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "db/card/card.h"
#include "db/history/change_history.h"

// The entries the device state of `code` stands on, among `newestFirst`: its
// newest `program` entry, and the newest `check` entry after it (with no
// `program` entry, its newest `check` entry); nullptr where there is none.
struct StateEntryRefs {
    const HistoryEntry* program = nullptr;
    const HistoryEntry* check = nullptr;
};
StateEntryRefs StateEntriesOf(const std::vector<HistoryEntry>& newestFirst, std::uint32_t code);

// The settings a `program` entry wrote, as a card: the fields it names, the
// rest empty.
SettingsEntry_v20 ProgrammedCard(const HistoryEntry& program);

// The card as `newestFirst[index]` left it, worked back from `current` (the
// card as it is now) by undoing every newer entry of its code; a `delete`
// entry gives the card it removed. The dates and programming IDs stay as
// `current` holds them: they follow the device, not the version.
SettingsEntry_v20 CardVersion(const std::vector<HistoryEntry>& newestFirst, std::size_t index,
                              const SettingsEntry_v20& current);
