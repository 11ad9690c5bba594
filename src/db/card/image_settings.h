// What a device holds of a card: the settings its image carries, back in card
// layout. Programming, the read-back comparison, `diff` and the device state
// all judge a card by this one rule.
#pragma once

#include "db/card/card.h"

// The settings a device of `generation` (1, or 2 for any other value) holds
// once it has taken the image of `card`, as a read of it gives them: the PIN
// of a SIM not in use (its first byte cleared) and the balance texts with the
// check off are empty (the image leaves them out); a generation-1 device keeps only the loop types it
// has bits for (1 to 4, the rest read 0) and has no output OK profile or
// entrance delay. The image tail and everything past the settings block are 0.
SettingsEntry_v20 SettingsInImage(const SettingsEntry_v20& card, int generation);
