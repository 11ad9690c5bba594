/*
 * Searches the card table from its start and stops at the first match; a found card is returned as
 * a pointer into the table, not as a copy.
 */
#include "db/card/card_lookup.h"

const SettingsEntry_v20* FindCardInUse(const CardTable& cards, std::uint32_t code) {
    for (const SettingsEntry_v20& card : cards) {
        if (IsSlotInUse(card) && card.KodUoo == code) return &card;
    }
    return nullptr;
}

int FirstFreeSlot(const CardTable& cards) {
    for (int slot = 0; slot < kCardSlots; ++slot)
        if (!IsSlotInUse(cards[slot])) return slot;
    return -1;
}
