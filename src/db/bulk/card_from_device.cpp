/*
 * Lays a device's first 354 bytes over a zero card and derives its flags; the block must hold at
 * least that many.
 */
#include "db/bulk/card_from_device.h"

#include <cstring>

SettingsEntry_v20 CardFromDeviceSettings(const std::uint8_t* block, int generation) {
    SettingsEntry_v20 card = EmptyCard();
    std::memcpy(&card, block, kDeviceSettingsSize);
    card.Mac[0] = 0;
    card.Version = static_cast<std::uint8_t>(generation);
    const bool sim1 = !CardText(card.Pin1).empty();
    const bool sim2 = !CardText(card.Pin2).empty();
    // Bit 0 is SIM 1 and bit 1 is SIM 2: only Pin2 filled gives 2, both give 3.
    card.UseSim = static_cast<std::uint8_t>((sim1 ? 1 : 0) | (sim2 ? 2 : 0));
    card.BalEnable = !CardText(card.BalCodeSim1).empty() || !CardText(card.BalCodeSim2).empty() ? 1 : 0;
    return card;
}
