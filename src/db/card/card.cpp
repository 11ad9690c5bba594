/*
 * Basic operations on the packed card record: making a zero or template card, testing a slot, and
 * converting ports and programming IDs.
 */
#include "db/card/card.h"

#include <cstdio>
#include <cstring>

SettingsEntry_v20 EmptyCard() {
    SettingsEntry_v20 card;
    std::memset(&card, 0, sizeof card);
    return card;
}

bool IsSlotInUse(const SettingsEntry_v20& card) { return card.EditDate >= 0.001; }

SettingsEntry_v20 MakeTemplateCard(const SettingsEntry_v20& card) {
    SettingsEntry_v20 templ = EmptyCard();
    // Copies through TimePass; the code, PINs and MAC lie inside this range and so are wiped
    // afterwards.
    std::memcpy(&templ, &card, kDeviceSettingsSize);
    templ.KodUoo = 0;
    std::memset(templ.Pin1, 0, sizeof templ.Pin1);
    std::memset(templ.Pin2, 0, sizeof templ.Pin2);
    std::memset(templ.Mac, 0, sizeof templ.Mac);
    return templ;
}

// The high byte comes first: {0x1F, 0x90} gives 0x1F90, which is 8080.
std::uint16_t GetPort(const std::uint8_t (&port)[2]) { return static_cast<std::uint16_t>(port[0] << 8 | port[1]); }

void SetPort(std::uint8_t (&port)[2], std::uint16_t value) {
    port[0] = static_cast<std::uint8_t>(value >> 8);
    port[1] = static_cast<std::uint8_t>(value & 0xFF);
}

std::string ProgIdText(std::uint16_t id) {
    // Four digits and the NUL fit, as a 16-bit value never needs more than four.
    char text[8];
    std::snprintf(text, sizeof text, "%04X", id);
    return text;
}
