// The reverse of FieldJson: a field's value in the form the change history,
// `show --json` and bulk files carry, back into a card.
#pragma once

#include <nlohmann/json.hpp>

#include "card.h"

struct CardField;

// Stores `value` into `field` of `card`. False, with the card unchanged, when
// the value does not have the field's form or does not fit it: a text longer
// than the field or with a character Windows-1251 lacks, an address octet
// over 255, a number wider than the field. A text may fill its whole field,
// as a card's own text can. Dates are never taken this way.
bool SetFieldFromJson(SettingsEntry_v20& card, const CardField& field, const nlohmann::json& value);
