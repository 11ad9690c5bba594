/*
 * Counts the cards in use per code and per MAC in two hash maps, so a duplicate test is one
 * lookup.
 */
#include "db/form/card_index.h"

CardIndex::CardIndex(const CardTable& cards) {
    for (int slot = 0; slot < kCardSlots; ++slot)
        if (IsSlotInUse(cards[slot])) Add(cards[slot], slot);
}

void CardIndex::Add(const SettingsEntry_v20& card, int slot) {
    for (auto* entry : {&codes_[card.KodUoo], &macs_[MacKey(card.Mac)]}) {
        ++entry->count;
        entry->slot = slot;
    }
}

// With two holders one is bound to sit outside editedSlot, whichever slot was noted last: a code
// in slots 3 and 7 is a duplicate when editing either.
bool CardIndex::Elsewhere(const std::unordered_map<std::uint64_t, Holders>& map, std::uint64_t key, int editedSlot) {
    const auto it = map.find(key);
    if (it == map.end()) return false;
    return it->second.count > 1 || it->second.slot != editedSlot;
}

bool CardIndex::HasCode(std::uint32_t code, int editedSlot) const { return Elsewhere(codes_, code, editedSlot); }

bool CardIndex::HasMac(const std::array<std::uint8_t, 6>& mac, int editedSlot) const {
    return Elsewhere(macs_, MacKey(mac.data()), editedSlot);
}

// The first byte ends up highest: 0,0,0,0,1,2 gives 258.
std::uint64_t MacKey(const std::uint8_t* mac) {
    std::uint64_t key = 0;
    for (int i = 0; i < 6; ++i) key = key << 8 | mac[i];
    return key;
}
