// Values the card form cannot show and save back as they are: a list item it
// does not have, an option bit without a box, a MAC whose first byte is not
// 00, a firmware generation other than 1 or 2, a GSM address that is not
// four parts joined by dots (the form splits it into four boxes). A file may not store them,
// since the device would get what no operator could pick.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/card/card.h"

struct CardField;

// The fields the rules cover, in record order.
inline constexpr std::string_view kLimitedFields[] = {"Mac",   "Ip1Gsm",  "Ip2Gsm", "Cord",    "Flags",
                                                      "Relay", "ZumProf", "UseSim", "Version", "BalEnable"};

// What is wrong with the card's value of `field`, or nothing.
std::optional<std::string> OutsideFormLimits(const SettingsEntry_v20& card, const CardField& field);
