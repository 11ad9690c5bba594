// What a new card from a file starts from: the database's template card, or
// a card the operator chose as the model (apply --template CODE, the window's
// choice in "Загрузить карточки из файла...").
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "db/card/card.h"

struct NewCardModel {
    SettingsEntry_v20 card{};       // settings only: no code, PINs, MAC, texts, dates or IDs
    bool databaseTemplate = false;  // the database's own template card
};

// The database's template card as the window starts a card in an empty slot:
// firmware "43.33 и выше", no option bits, no PINs, no balance phones (its
// balance check is off).
NewCardModel TemplateModel(const SettingsEntry_v20& templ);

// A card the operator chose: its device settings (the template-card rule) with
// its SIM use, balance check and balance phones, firmware generation and option
// bits. Never its code, PINs, MAC, texts, PUKs, SIM numbers, dates or IDs.
NewCardModel ModelOfCard(const SettingsEntry_v20& card);

// Settings every card needs that a template card may lack: the Ethernet
// settings, and the GSM settings of each SIM in use.
enum class TemplateGap { Network, Sim1, Sim2 };
inline constexpr std::size_t kTemplateGaps = 3;

// The fields of each gap, in the order the advice names them.
inline constexpr std::string_view kNetworkFields[] = {"GateIP1", "GateIP2",  "Mask",   "IPLoc",   "PortLoc",
                                                      "IPRem1",  "PortRem1", "IPRem2", "PortRem2"};
inline constexpr std::string_view kSimSettingFields[2][5] = {
    {"Ip1Gsm", "Port1Gsm", "APN1", "LoginGsm1", "PassGsm1"},
    {"Ip2Gsm", "Port2Gsm", "APN2", "LoginGsm2", "PassGsm2"},
};
std::span<const std::string_view> GapFields(TemplateGap gap);

// True when the card holds none of the gap's fields (zero bytes, empty texts),
// as a new database's template card holds none.
bool Lacks(const SettingsEntry_v20& card, TemplateGap gap);
