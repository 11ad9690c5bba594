// The seventeen tests a card must pass before it is saved, over what the
// operator typed and picked: no window needed, so the window and any command
// can ask the same question.
#pragma once

#include <array>
#include <string>

#include "db/card.h"

// Items of the loop lists: loop 1 has the entrance loop at 5; loops 2..6 have
// a separator there and pass-through loops after it.
inline constexpr int kControlLoopItem = 4;
inline constexpr int kEntranceLoopItem = 5;

// One box as the operator left it.
struct FormBox {
    std::string text;  // as typed, UTF-8
    std::string name;  // what the messages call it: the box's hint
    bool on = true;    // switched on by its own state (a SIM's fields follow its box)
};

using FormOctets = std::array<FormBox, 4>;

// The tested boxes of the card form. The Ethernet group and the GSM page are
// listed in the order the messages name their boxes.
struct CardFormValues {
    FormBox NCard, CodeUoo;
    // Ethernet.
    FormOctets GateIP1, GateIP2, IPRem1, IPRem2;
    std::array<FormBox, 6> Mac;  // hexadecimal; the first box is read-only
    FormBox PortLoc, PortRem1, PortRem2;
    FormOctets IPLoc, Mask;
    // GSM.
    FormBox Pin1;
    FormOctets Ip1Gsm;
    FormBox Port1Gsm, APN1, Pin2;
    FormOctets Ip2Gsm;
    FormBox APN2, Port2Gsm;
    // The rest.
    std::array<int, 6> Cord{};  // item indexes of the loop lists
    int Version = 0;            // item index of the firmware list: 0 is before 43.33
    bool UseSim1 = false, UseSim2 = false, balEnable = false, UseEthPriority = false, UseGsmPriority = false;
    FormBox balCritical, RCControl, timeEth, timeGsm, timePass;
    FormBox LoginGsm1, PassGsm1, LoginGsm2, PassGsm2;
    FormBox balPhoneSim1, balPhoneSim2;
};

// The message of the first test the form fails, or "" when the card may be
// saved. `editedSlot` is the card being edited: the duplicate tests compare
// with the other cards in use.
std::string CardFormProblem(const CardFormValues& form, const CardTable& cards, int editedSlot);

// Device codes of the monitoring console: 800 per exchange tab 0..8, then tab 9.
bool DeviceCodeInRange(std::int32_t code);
