// A card as JSON or as "Field: value" lines: texts in UTF-8, addresses dotted,
// ports as numbers, MAC as 00:1A:2B:3C:4D:5E, dates ISO 8601 local or null.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "db/card/card.h"

struct CardField;

enum class CardScope {
    WholeCard,     // every field of the record
    SettingsOnly,  // the settings block a device holds (bytes 0..357)
};

// One field's value as JSON.
std::string FieldJson(const SettingsEntry_v20& card, const CardField& field);
// The same value built as a JSON value (what parsing FieldJson gives), for
// the change history, which keeps thousands of them at a time.
nlohmann::ordered_json FieldJsonValue(const SettingsEntry_v20& card, const CardField& field);
// The same value as the text printer shows it: strings without their quotes.
std::string FieldShown(const SettingsEntry_v20& card, const CardField& field);

// One JSON object; `extra` pairs (already JSON values) are appended.
std::string CardToJson(const SettingsEntry_v20& card, CardScope scope,
                       const std::vector<std::pair<std::string, std::string>>& extra = {});

// One "Field: value" line per field, strings unquoted.
std::string CardToText(const SettingsEntry_v20& card, CardScope scope);

std::string JsonString(const std::string& utf8);
