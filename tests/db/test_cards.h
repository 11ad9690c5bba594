#pragma once

#include <string>

#include "db/card.h"

// Tests compare the card's wider numbers through a copy (+card.KodUoo): gtest takes
// references, and a reference to a packed field may be misaligned.

// A card in use with the fields tests look at most.
inline SettingsEntry_v20 MakeCard(std::uint32_t code, double editDate = 45000.5, const std::string& object = "") {
    SettingsEntry_v20 c = EmptyCard();
    c.KodUoo = code;
    c.EditDate = editDate;
    SetCardText(c.NCard, std::to_string(code));
    SetCardText(c.Object, object);
    return c;
}
