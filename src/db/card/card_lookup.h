#pragma once

#include <cstdint>

#include "db/card/card.h"

// The card in use with this code, the first in slot order when codes repeat;
// nullptr when there is none.
const SettingsEntry_v20* FindCardInUse(const CardTable& cards, std::uint32_t code);

// The lowest empty slot, or -1 when every slot holds a card.
int FirstFreeSlot(const CardTable& cards);
