// Values the card form cannot show and save back as they are: a list item it
// does not have, an option bit without a box, a MAC whose first byte is not
// 00, a firmware generation other than 1 or 2, a GSM address that is not
// four parts joined by dots (the form splits it into four boxes), a PPPoE
// login or password (no box shows them; the window stores them empty). A file may not store them,
// since the device would get what no operator could pick.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/card/card.h"

struct CardField;

// The items of the form's lists: loop 1 (no pass-through item), loops 2 to 6,
// the output profiles and the OK-output profiles; and the option bits it has boxes for.
inline constexpr int kLoop1Items = 6;
inline constexpr int kLoopItems = 7;
inline constexpr int kRelayItems = 7;
inline constexpr int kZumItems = 2;
inline constexpr std::uint8_t kFormFlags =
    kFlagIndicatorOff | kFlagBatteryControlOff | kFlagEthPriority | kFlagGsmPriority;

// The fields the rules cover, in record order.
inline constexpr std::string_view kLimitedFields[] = {"Mac",   "PPPLogin", "PPPPass", "Ip1Gsm", "Ip2Gsm",  "Cord",
                                                      "Flags", "Relay",    "ZumProf", "UseSim", "Version", "BalEnable"};

// What is wrong with the card's value of `field`, or nothing.
std::optional<std::string> OutsideFormLimits(const SettingsEntry_v20& card, const CardField& field);
