// Whose device is attached: before a card is written, the code the device
// holds decides. A device holding the code of another card of the database
// belongs to another site, and writing it would take that site off the air.
#pragma once

#include <cstdint>
#include <string>

#include "db/card/card.h"

enum class DeviceVerdict {
    Same,     // the code of the card being written
    Unknown,  // a code no card in use has: new from the factory, or erased
    Foreign,  // the code of another card in use
};

struct DeviceIdentity {
    DeviceVerdict verdict = DeviceVerdict::Unknown;
    std::uint32_t deviceCode = 0;
    // The card whose code the device holds, for Foreign.
    const SettingsEntry_v20* owner = nullptr;
};

DeviceIdentity CheckDeviceIdentity(std::uint32_t deviceCode, const SettingsEntry_v20& card, const CardTable& cards);

// The code in a settings block as a reading run leaves it.
std::uint32_t DeviceCodeOf(const std::uint8_t* settingsBlock);

// "В приборе записан код 123 (карточка «Аптека …»), а записывается карточка
// 456": the card named by its object, or its card number when it has none.
std::string ForeignDeviceText(const DeviceIdentity& identity, const SettingsEntry_v20& card);
