// A new card from what a device holds: for devices programmed elsewhere, whose
// cards this database lacks.
#pragma once

#include <cstdint>

#include "db/card/card.h"

// The settings block a reading run leaves (358 bytes in card layout) and its
// firmware generation, as a card: the device settings, the generation as
// Version, SIM use and the balance check as the read-back window derives them
// (a SIM with a PIN is in use, a balance request code switches the check on).
// No card number, texts or dates: the caller adds them.
SettingsEntry_v20 CardFromDeviceSettings(const std::uint8_t* block, int generation);
