/*
 * Checks PlanMerge, which lists what a merge would do, against MergeCardTables, which carries it
 * out. SetUp fills a current and an incoming table with cards that are newer, older, tied, doubled
 * or on one side only. The plan is compared first with a list written by hand, then slot by slot
 * with a real merge, and last on tables whose codes together exceed the slots.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "db/storage/database_ops.h"
#include "db/storage/merge_plan.h"
#include "support/test_cards.h"

namespace {

// The card that stands for `code` in a table: the one in the highest slot.
const SettingsEntry_v20* Standing(const CardTable& cards, std::uint32_t code) {
    // No early exit: a later match replaces an earlier one, which is what makes the highest slot
    // win.
    const SettingsEntry_v20* found = nullptr;
    for (const SettingsEntry_v20& c : cards)
        if (IsSlotInUse(c) && c.KodUoo == code) found = &c;
    return found;
}

class MergePlanTest : public testing::Test {
protected:
    void SetUp() override {
        // Current: 5 only here; 100 newer here; 32000 tied; 7 twice, the higher slot older.
        current->cards[4] = MakeCard(100, 45002.0, "current 100");
        current->cards[0] = MakeCard(32000, 45000.0, "current 32000");
        current->cards[9] = MakeCard(5, 44000.0, "current 5");
        current->cards[2] = MakeCard(7, 45009.0, "current 7 low slot");
        current->cards[3] = MakeCard(7, 45001.0, "current 7 high slot");
        // Has a code but an edit date so close to zero that the slot counts as empty, so 9 must
        // not appear in the plan.
        current->cards[5] = MakeCard(9, 0.0005, "empty slot");
        // Incoming: 100 older; 32000 tied; 7 between the two current ones; 2147483648 and 6 new.
        incoming->cards[0] = MakeCard(100, 45001.0, "incoming 100");
        incoming->cards[1] = MakeCard(32000, 45000.0, "incoming 32000");
        incoming->cards[7] = MakeCard(7, 45005.0, "incoming 7");
        // One more than a signed 32-bit number can hold: compared as signed, it would sort first
        // instead of last.
        incoming->cards[8] = MakeCard(2147483648u, 45003.0, "incoming big");
        incoming->cards[8999] = MakeCard(6, 45004.0, "incoming 6");
    }
    std::unique_ptr<CardTables> current = std::make_unique<CardTables>();
    std::unique_ptr<CardTables> incoming = std::make_unique<CardTables>();
};

TEST_F(MergePlanTest, ListsEachCodeWithItsFateAndBothDates) {
    const std::vector<MergePlanLine> plan = PlanMerge(current->cards, incoming->cards);
    struct Expected {
        std::uint32_t code;
        MergeAction action;
        std::optional<double> currentDate, incomingDate;
    };
    // In ascending order of code. For 7 the current date is 45001 from slot 3, not 45009 from slot
    // 2, so the incoming 45005 wins; at equal dates, as for 32000, the current card stays.
    const Expected expected[] = {
        {5, MergeAction::Kept, 44000.0, std::nullopt}, {6, MergeAction::Added, std::nullopt, 45004.0},
        {7, MergeAction::Taken, 45001.0, 45005.0},     {100, MergeAction::Kept, 45002.0, 45001.0},
        {32000, MergeAction::Kept, 45000.0, 45000.0},  {2147483648u, MergeAction::Added, std::nullopt, 45003.0},
    };
    ASSERT_EQ(plan.size(), std::size(expected));
    for (std::size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan[i].code, expected[i].code);
        EXPECT_EQ(plan[i].action, expected[i].action);
        EXPECT_EQ(plan[i].currentEditDate, expected[i].currentDate);
        EXPECT_EQ(plan[i].incomingEditDate, expected[i].incomingDate);
    }
}

TEST_F(MergePlanTest, AgreesSlotBySlotWithTheMergeItself) {
    const std::vector<MergePlanLine> plan = PlanMerge(current->cards, incoming->cards);
    // The merge overwrites its first table, so it works on a copy; the untouched one is still
    // needed to look up the cards that were kept.
    auto merged = std::make_unique<CardTables>(*current);
    ASSERT_EQ(MergeCardTables(merged->cards, incoming->cards), static_cast<int>(plan.size()));
    for (std::size_t slot = 0; slot < kCardSlots; ++slot) {
        SCOPED_TRACE(slot);
        // The merged cards stand packed from slot 0 in the order of the plan, so the slots behind
        // its last line must be empty.
        if (slot >= plan.size()) {
            EXPECT_FALSE(IsSlotInUse(merged->cards[slot]));
            continue;
        }
        const MergePlanLine& line = plan[slot];
        const CardTable& source = line.action == MergeAction::Kept ? current->cards : incoming->cards;
        const SettingsEntry_v20* card = Standing(source, line.code);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(std::memcmp(&merged->cards[slot], card, kCardSize), 0);
    }
}

TEST_F(MergePlanTest, ListsEveryCodeOfAnOversizeMerge) {
    for (int slot = 0; slot < kCardSlots; ++slot) {
        // Codes run from 0 here and from 10 in the incoming table, so together there are
        // kCardSlots + 10 different ones.
        current->cards[slot] = MakeCard(static_cast<std::uint32_t>(slot), 45000.0);
        incoming->cards[slot] = MakeCard(static_cast<std::uint32_t>(slot + 10), 45000.0);
    }
    const std::vector<MergePlanLine> plan = PlanMerge(current->cards, incoming->cards);
    EXPECT_EQ(plan.size(), static_cast<std::size_t>(kCardSlots + 10));
    auto merged = std::make_unique<CardTables>(*current);
    // The merge returns the full count even when it exceeds the slots, so a caller can tell that
    // not every card fits.
    EXPECT_EQ(MergeCardTables(merged->cards, incoming->cards), static_cast<int>(plan.size()));
}

}  // namespace
