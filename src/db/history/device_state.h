// What a device holds compared with its card, read off the card's own dates:
// never programmed, changed since it was programmed, or programmed. An
// imported or merged card brings its dates, so its state travels with it.
#pragma once

#include <string_view>

#include "db/card/card.h"

// A card date is set when it is 0.001 or more and a real date (years 1 to
// 9999); anything else, NaN included, reads "never". The window, the list,
// the printers and the device state all use this one rule.
bool IsDateSet(double days);

enum class DeviceState { Never, Changed, Programmed };

DeviceState DeviceStateOf(const SettingsEntry_v20& card);

// The first two states: the device must be visited.
bool NeedsProgramming(DeviceState state);

// The operator's words: "Не программировалась", "Изменена после
// программирования", "Запрограммирована" (UTF-8).
std::string_view DeviceStateTitle(DeviceState state);

// The word scripts read: "never", "changed", "programmed".
std::string_view DeviceStateKey(DeviceState state);
