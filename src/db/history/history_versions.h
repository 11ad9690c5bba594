// What the change history tells about a card beyond its entries: the settings
// its last programming run wrote, and the card as an earlier entry left it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "db/card/card.h"
#include "db/history/change_history.h"

// The newest `program` entry of the card with `code` among `newestFirst`, or nullptr.
const HistoryEntry* LastProgramEntry(const std::vector<HistoryEntry>& newestFirst, std::uint32_t code);

// The settings a `program` entry wrote, as a card: the fields it names, the
// rest empty.
SettingsEntry_v20 ProgrammedCard(const HistoryEntry& program);

// The card as `newestFirst[index]` left it, worked back from `current` (the
// card as it is now) by undoing every newer entry of its code; a `delete`
// entry gives the card it removed. The dates and programming IDs stay as
// `current` holds them: they follow the device, not the version.
SettingsEntry_v20 CardVersion(const std::vector<HistoryEntry>& newestFirst, std::size_t index,
                              const SettingsEntry_v20& current);
