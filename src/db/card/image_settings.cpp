#include "db/card/image_settings.h"

#include <cstring>

SettingsEntry_v20 SettingsInImage(const SettingsEntry_v20& card, int generation) {
    SettingsEntry_v20 held = EmptyCard();
    std::memcpy(&held, &card, kDeviceSettingsSize);
    // Only 0, 1 and 2 name unused SIMs; 3, and any other value, keeps both
    // PINs. The image empties a PIN by its first byte alone.
    const std::uint8_t useSim = card.UseSim;
    if (useSim == 0 || useSim == 2) held.Pin1[0] = 0;
    if (useSim == 0 || useSim == 1) held.Pin2[0] = 0;
    if (card.BalEnable == 0) {
        std::memset(held.BalCodeSim1, 0, sizeof held.BalCodeSim1);
        std::memset(held.BalCodeSim2, 0, sizeof held.BalCodeSim2);
        std::memset(held.BalPhoneSim1, 0, sizeof held.BalPhoneSim1);
        std::memset(held.BalPhoneSim2, 0, sizeof held.BalPhoneSim2);
    }
    if (generation == 1) {
        for (std::uint8_t& type : held.Cord) {
            if (type > 4) type = 0;
        }
        held.ZumProf = 0;
        held.TimePass = 0;
    }
    return held;
}
