/*
 * Plans what a merge does with each code found in two card tables, changing neither. The current
 * cards are entered first as kept; incoming ones then add new codes or take over those with an
 * older EditDate.
 */
#include "merge_plan.h"

#include <map>

namespace {

// The EditDate of the card that stands for each code: the last slot wins.
std::map<std::uint32_t, double> EditDates(const CardTable& cards) {
    std::map<std::uint32_t, double> dates;
    for (const SettingsEntry_v20& card : cards) {
        if (IsSlotInUse(card)) dates.insert_or_assign(std::uint32_t{card.KodUoo}, double{card.EditDate});
    }
    return dates;
}

}  // namespace

std::vector<MergePlanLine> PlanMerge(const CardTable& cards, const CardTable& incoming) {
    std::map<std::uint32_t, MergePlanLine> lines;
    for (const auto& [code, date] : EditDates(cards)) lines[code] = {code, MergeAction::Kept, date, std::nullopt};
    for (const auto& [code, date] : EditDates(incoming)) {
        // A new code gets a fresh line without a current date, hence Added. With dates 10 and 12
        // the incoming card is taken; with 12 and 12 the current one stays.
        MergePlanLine& line = lines[code];
        line.code = code;
        line.incomingEditDate = date;
        if (!line.currentEditDate)
            line.action = MergeAction::Added;
        else if (*line.currentEditDate < date)
            line.action = MergeAction::Taken;
    }
    // The map yields its lines by ascending code, so the plan's order doesn't depend on slots.
    std::vector<MergePlanLine> plan;
    plan.reserve(lines.size());
    for (const auto& entry : lines) plan.push_back(entry.second);
    return plan;
}
