#pragma once

#include <string>

#include "db/card.h"

// A card in use with the fields tests look at most.
inline SettingsEntry_v20 MakeCard(std::uint32_t code, double editDate = 45000.5,
                                  const std::string& object = "") {
    SettingsEntry_v20 c = EmptyCard();
    c.KodUoo = code;
    c.EditDate = editDate;
    SetCardText(c.NCard, std::to_string(code));
    SetCardText(c.Object, object);
    return c;
}
