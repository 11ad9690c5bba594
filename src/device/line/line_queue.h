// Which cards a programming line goes through, and in what order.
#pragma once

#include <cstdint>
#include <vector>

#include "db/card/card.h"
#include "db/history/device_state.h"
#include "device/line/line_items.h"

// The cards that need programming (`devices` giving the journal's runs), in
// the order of the list of devices to visit.
std::vector<LineItem> StaleQueue(const CardTable& cards, const ProgrammedDevices& devices);

// The cards in use among `slots`, in the order of the list of devices to visit.
std::vector<LineItem> SlotsQueue(const CardTable& cards, const std::vector<int>& slots,
                                 const ProgrammedDevices& devices);

// The cards with these codes in the order given, each once; the codes no card
// in use has go to `missing`.
std::vector<LineItem> CodesQueue(const CardTable& cards, const std::vector<std::uint32_t>& codes,
                                 std::vector<std::uint32_t>& missing);

// Moves the item at `from` to `to`, the others keeping their order.
void MoveLineItem(std::vector<LineItem>& items, int from, int to);
