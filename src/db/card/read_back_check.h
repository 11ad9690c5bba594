// A settings block read from a device, compared with the card it should hold:
// against what that card's image carries (SettingsInImage), so what the image
// leaves out (PINs of SIMs not in use, balance texts with the check off) and
// what it draws afresh (random bytes, CRC) never counts as a difference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/card/card_fields.h"

struct ReadBackCheck {
    SettingsEntry_v20 device{};    // the block as read
    SettingsEntry_v20 expected{};  // the card's image in the layout the device uses, decoded back
    int deviceGeneration = 0;
    int cardGeneration = 0;                // the card's Version
    std::vector<const CardField*> fields;  // the differing settings, in record order

    bool GenerationDiffers() const { return deviceGeneration != cardGeneration; }
    // Differing fields, the firmware generation counted as one.
    int Count() const { return static_cast<int>(fields.size()) + (GenerationDiffers() ? 1 : 0); }
    bool Equal() const { return Count() == 0; }
    // The names of the differing fields, record order, "Version" last for
    // the firmware generation: as the journal keeps a check's outcome.
    std::vector<std::string> FieldNames() const;
};

// `block`: 358 bytes in card layout, as a reading run leaves them;
// `generation`: the layout it came in (1 or 2).
ReadBackCheck CheckReadBack(const std::uint8_t* block, int generation, const SettingsEntry_v20& card);

// The settings a device was programmed with (`programmed`, a card holding
// them and their Version) compared with the card as it is now, by the same
// rules: `device` holds what was programmed, `expected` what the card would
// write now.
ReadBackCheck CheckSinceProgrammed(const SettingsEntry_v20& programmed, const SettingsEntry_v20& card);
