// One field's value read from a file, by the field's kind: the inverse of
// FieldJson (card_json.h). Addresses dotted, ports and numbers decimal, MAC
// "00:1A:2B:3C:4D:5E", texts UTF-8, loop types and outputs as byte arrays
// [1,0,…], dates ISO 8601 or null. A CSV cell holds the same as text (an
// array as "[1,0,…]"); a JSON value must be of the JSON type FieldJson gives.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "db/card/card.h"

struct CardField;

struct FieldValue {
    enum class Status {
        Value,    // `bytes` holds it
        LeftOut,  // an empty CSV cell of a field that is no text: the field stays as it is
        Wrong,    // `error` says what is wrong, for "столбец X: …"
    };
    Status status = Status::LeftOut;
    // A text's Windows-1251 bytes, of any length (the length is judged with
    // the card, never cut here); any other field's bytes as the record holds them.
    std::string bytes;
    std::string error;
};

FieldValue ParseFieldText(const CardField& field, std::string_view text);
FieldValue ParseFieldJson(const CardField& field, const nlohmann::json& value);

// Stores a JSON value read as ParseFieldJson reads it into `field` of `card`.
// False, with the card unchanged, when the value does not have the field's
// form or does not fit it (a text longer than the field). A text may fill its
// whole field, as a card's own text can. Dates are never taken this way.
bool SetFieldFromJson(SettingsEntry_v20& card, const CardField& field, const nlohmann::json& value);
