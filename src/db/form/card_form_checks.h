// The seventeen tests a card must pass before it is saved, over what the
// operator typed and picked: no window needed, so the window and any command
// can ask the same question.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db/card/card.h"

// Items of the loop lists: loop 1 has the entrance loop at 5; loops 2..6 have
// a separator there and pass-through loops after it.
inline constexpr int kControlLoopItem = 4;
inline constexpr int kEntranceLoopItem = 5;

// One box as the operator left it.
struct FormBox {
    std::string text;  // as typed, UTF-8
    std::string name;  // what the messages call it: the box's hint
    bool on = true;    // switched on by its own state (a SIM's fields follow its box)

    bool operator==(const FormBox&) const = default;
};

// What the form holds: the boxes of each field by the field's record name
// (four for an address, six for the MAC, one otherwise), and the lists and
// ticks the tests read.
struct CardFormValues {
    std::map<std::string, std::vector<FormBox>, std::less<>> fields;
    std::array<int, 6> Cord{};  // item indexes of the loop lists
    int Version = 0;            // item index of the firmware list: 0 is before 43.33
    bool UseSim1 = false, UseSim2 = false, balEnable = false, UseEthPriority = false, UseGsmPriority = false;

    // The field's boxes; none when the form has no box for it.
    const std::vector<FormBox>& Boxes(std::string_view field) const;
    // Its first box; an empty one when the form has none.
    const FormBox& Box(std::string_view field) const;

    bool operator==(const CardFormValues&) const = default;
};

// What the duplicate tests ask of the cards in use other than the one edited.
class OtherCards {
public:
    virtual ~OtherCards() = default;
    // True when a card in use outside `editedSlot` has this code, or this MAC.
    virtual bool HasCode(std::uint32_t code, int editedSlot) const = 0;
    virtual bool HasMac(const std::array<std::uint8_t, 6>& mac, int editedSlot) const = 0;
};

// The message of the first test the form fails, or "" when the card may be
// saved. `editedSlot` is the card being edited: the duplicate tests compare
// with the other cards in use, here by scanning the table in slot order.
std::string CardFormProblem(const CardFormValues& form, const CardTable& cards, int editedSlot);
std::string CardFormProblem(const CardFormValues& form, const OtherCards& others, int editedSlot);

// The messages of every test the form fails, in the tests' order: what a
// command lists for a card it may not store. Empty when the card may be saved.
std::vector<std::string> CardFormProblems(const CardFormValues& form, const OtherCards& others, int editedSlot);

// Device codes of the monitoring console: 800 per exchange tab 0..8, then tab 9.
bool DeviceCodeInRange(std::int32_t code);
