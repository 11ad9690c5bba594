// A change journal as years of work leave one beside a full database: 200,000
// entries over its cards, every tenth a programming run of the card as it
// stands (every card has two or three), the rest saves that change a few
// fields. With `checkedRuns` every run is one of the programming line's,
// checked after it: the entry after each run is its passed `check`. It moves
// aside at 64 MiB, as it would have.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/card/card.h"
#include "db/history/history_file.h"

inline void WriteJournal(const std::filesystem::path& journal, const CardTable& cards, int entries = 200000,
                         bool checkedRuns = false) {
    std::filesystem::remove(journal);
    std::filesystem::remove(std::filesystem::path(journal).concat(".1"));
    std::vector<int> used;
    for (int slot = 0; slot < kCardSlots; ++slot) {
        if (IsSlotInUse(cards[slot])) used.push_back(slot);
    }
    if (used.empty()) return;
    const HistoryStamp stamp{"2026-12-16T10:20:30+03:00", "operator", "pult-1", "2.15"};
    std::vector<HistoryEntry> batch;
    std::optional<HistoryEntry> unchecked;  // the run whose check comes next
    for (int i = 0; i < entries; ++i) {
        const auto pass = static_cast<std::size_t>(i) / used.size();
        const int slot = used[static_cast<std::size_t>(i) % used.size()];
        const SettingsEntry_v20& card = cards[slot];
        if ((static_cast<std::size_t>(i) + pass) % 10 == 9) {
            batch.push_back(ProgramEntry(stamp, slot, card, card));
            if (checkedRuns) {
                batch.back().check = CheckResult::Pending;
                unchecked = batch.back();
            }
        } else if (unchecked) {
            batch.push_back(CheckEntry(stamp, unchecked->slot, unchecked->code, *unchecked->id, CheckResult::Passed));
            unchecked.reset();
        } else {
            SettingsEntry_v20 before = card;
            SettingsEntry_v20 after = card;
            SetCardText(before.Remark, "правка " + std::to_string(i));
            SetCardText(after.Remark, "правка " + std::to_string(i + 1));
            before.IPLoc[3] = static_cast<std::uint8_t>(i);
            SetCardText(before.APN1, "internet.apn" + std::to_string(i % 7));
            batch.push_back(CardChangeEntry(HistoryAction::Save, stamp, slot, before, after));
        }
        if (batch.size() == 5000) {
            AppendHistory(journal, batch);
            batch.clear();
        }
    }
    AppendHistory(journal, batch);
}
