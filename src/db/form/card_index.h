// The codes and MAC addresses of the cards in use, looked up instead of
// scanned: the duplicate tests of thousands of cards at once stay linear.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "db/card/card.h"
#include "db/form/card_form_checks.h"

class CardIndex : public OtherCards {
public:
    CardIndex() = default;
    explicit CardIndex(const CardTable& cards);

    bool HasCode(std::uint32_t code, int editedSlot) const override;
    bool HasMac(const std::array<std::uint8_t, 6>& mac, int editedSlot) const override;

    // Counts a card now in use in `slot` (the slot held none before).
    void Add(const SettingsEntry_v20& card, int slot);

private:
    // How many cards hold a key, and the slot of one of them: with a single
    // holder, the edited slot itself does not count.
    struct Holders {
        int count = 0;
        int slot = -1;
    };
    static bool Elsewhere(const std::unordered_map<std::uint64_t, Holders>& map, std::uint64_t key, int editedSlot);

    std::unordered_map<std::uint64_t, Holders> codes_;
    std::unordered_map<std::uint64_t, Holders> macs_;
};

// The six bytes of a MAC address as one number.
std::uint64_t MacKey(const std::uint8_t* mac);
