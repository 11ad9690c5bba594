// The devices to visit: the cards whose device still needs programming.
#pragma once

#include <vector>

#include "db/card/card.h"
#include "db/history/device_state.h"

// The cards in use that were never programmed or changed since (the device
// state, `devices` giving the journal's runs), ordered by their state (never
// programmed first), then by code, then by slot.
std::vector<const SettingsEntry_v20*> VisitListCards(const CardTable& cards, const ProgrammedDevices& devices);

// Any cards of one table in the same order: by state (never programmed,
// changed, programmed), then by code, then by slot.
std::vector<const SettingsEntry_v20*> InVisitOrder(const std::vector<const SettingsEntry_v20*>& cards,
                                                   const ProgrammedDevices& devices);
