// What a merge would do, worked out without touching either table: the
// preview the operator reads before the merge writes anything.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "db/card/card.h"

enum class MergeAction {
    Kept,   // the current card stays (only here, or not older than the other file's)
    Taken,  // the other file's card replaces the current one: its EditDate is later
    Added,  // only the other file has this code
};

struct MergePlanLine {
    std::uint32_t code = 0;
    MergeAction action = MergeAction::Kept;
    std::optional<double> currentEditDate;   // absent when the current table lacks the code
    std::optional<double> incomingEditDate;  // absent when the other file lacks it
};

// The card that stands for each code in use: a later slot replaces an earlier
// one with the same code.
using CardsByCode = std::map<std::uint32_t, SettingsEntry_v20>;
CardsByCode CardsInUseByCode(const CardTable& cards);

// One line per code of the merged table, in its slot order (ascending unsigned
// code), under the merge's rules: cards in use only, the higher slot standing
// for a code repeated within one table, a later EditDate winning, a tie keeping
// the current card. More lines than kCardSlots mean the merge would be refused.
std::vector<MergePlanLine> PlanMerge(const CardTable& cards, const CardTable& incoming);
std::vector<MergePlanLine> PlanMerge(const CardsByCode& current, const CardsByCode& incoming);
