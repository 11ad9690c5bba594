/*
 * Builds the list of cards a programming line works through and lets one entry be moved. The queue
 * builders select cards as pointers into the card table, and ItemsOf turns these into items that
 * hold their own slot, code and text. StaleQueue keeps the order VisitListCards gives, SlotsQueue
 * sorts through InVisitOrder, and CodesQueue follows the order of the requested codes.
 */
#include "device/line/line_queue.h"

#include <algorithm>

#include "db/card/card_lookup.h"
#include "db/card/cp1251.h"
#include "db/card/text_escape.h"
#include "db/storage/visit_cards.h"

namespace {

// The card in `slot` as a line item waiting its turn.
LineItem LineItemOf(const CardTable& cards, int slot) {
    const SettingsEntry_v20& card = cards[static_cast<std::size_t>(slot)];
    LineItem item;
    item.slot = slot;
    item.code = card.KodUoo;
    item.object = EscapeControls(Cp1251ToUtf8(CardText(card.Object)));
    return item;
}

std::vector<LineItem> ItemsOf(const CardTable& cards, const std::vector<const SettingsEntry_v20*>& list) {
    std::vector<LineItem> items;
    items.reserve(list.size());
    // The slot is the pointer's distance from the start of the table, so &cards[7] gives 7. Each
    // pointer must therefore point into this same `cards`, not into a copy.
    for (const SettingsEntry_v20* card : list)
        items.push_back(LineItemOf(cards, static_cast<int>(card - cards.data())));
    return items;
}

}  // namespace

std::vector<LineItem> StaleQueue(const CardTable& cards, const ProgrammedDevices& devices) {
    return ItemsOf(cards, VisitListCards(cards, devices));
}

std::vector<LineItem> SlotsQueue(const CardTable& cards, const std::vector<int>& slots,
                                 const ProgrammedDevices& devices) {
    std::vector<const SettingsEntry_v20*> chosen;
    for (int slot : slots) {
        if (slot < 0 || slot >= kCardSlots) continue;
        const SettingsEntry_v20* card = &cards[static_cast<std::size_t>(slot)];
        // Comparing addresses drops repeats: slots 5, 2, 5, both in use, select two cards. Slots
        // out of range or not in use are left out silently.
        if (IsSlotInUse(*card) && std::find(chosen.begin(), chosen.end(), card) == chosen.end()) chosen.push_back(card);
    }
    return ItemsOf(cards, InVisitOrder(chosen, devices));
}

std::vector<LineItem> CodesQueue(const CardTable& cards, const std::vector<std::uint32_t>& codes,
                                 std::vector<std::uint32_t>& missing) {
    std::vector<const SettingsEntry_v20*> chosen;
    for (std::uint32_t code : codes) {
        const SettingsEntry_v20* card = FindCardInUse(cards, code);
        if (card == nullptr) {
            // An absent code is noted once however often it was asked for. `missing` is appended
            // to, not cleared, so entries already there remain.
            if (std::find(missing.begin(), missing.end(), code) == missing.end()) missing.push_back(code);
        } else if (std::find(chosen.begin(), chosen.end(), card) == chosen.end()) {
            chosen.push_back(card);
        }
    }
    return ItemsOf(cards, chosen);
}

void MoveLineItem(std::vector<LineItem>& items, int from, int to) {
    const int count = static_cast<int>(items.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) return;
    // Taken out before the erase shifts the others, so `to` is the index in the finished list.
    // Moving 0 to 2 in A B C D leaves B C D after the erase and gives B C A D.
    LineItem moving = std::move(items[static_cast<std::size_t>(from)]);
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, std::move(moving));
}
