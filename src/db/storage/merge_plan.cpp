/*
 * Reduces each table to a map of its used cards sorted by code, then decides code by code which
 * side's card survives. The table overload of PlanMerge only does the reduction, so a caller that
 * already has the maps can plan from them and fetch the cards from the same maps.
 */
#include "db/storage/merge_plan.h"

CardsByCode CardsInUseByCode(const CardTable& cards) {
    CardsByCode set;
    for (const SettingsEntry_v20& card : cards) {
        // Slots come in ascending order and insert_or_assign overwrites, which is what makes the
        // higher slot win; a plain insert would keep the lower one.
        if (IsSlotInUse(card)) set.insert_or_assign(std::uint32_t{card.KodUoo}, card);
    }
    return set;
}

std::vector<MergePlanLine> PlanMerge(const CardTable& cards, const CardTable& incoming) {
    return PlanMerge(CardsInUseByCode(cards), CardsInUseByCode(incoming));
}

// Both sets are in code order: one walk through them side by side.
std::vector<MergePlanLine> PlanMerge(const CardsByCode& current, const CardsByCode& incoming) {
    std::vector<MergePlanLine> plan;
    plan.reserve(current.size() + incoming.size());
    auto c = current.begin();
    auto i = incoming.begin();
    while (c != current.end() || i != incoming.end()) {
        // Each branch tests for an exhausted side before comparing codes, so an end iterator is
        // not dereferenced.
        if (i == incoming.end() || (c != current.end() && c->first < i->first)) {
            plan.push_back({c->first, MergeAction::Kept, double{c->second.EditDate}, std::nullopt});
            ++c;
        } else if (c == current.end() || i->first < c->first) {
            plan.push_back({i->first, MergeAction::Added, std::nullopt, double{i->second.EditDate}});
            ++i;
        } else {
            const double ours = c->second.EditDate, theirs = i->second.EditDate;
            // The strict comparison keeps the current card on equal dates, and also when either
            // date is NaN, since that compares false.
            plan.push_back({c->first, ours < theirs ? MergeAction::Taken : MergeAction::Kept, ours, theirs});
            ++c;
            ++i;
        }
    }
    return plan;
}
