// A card in use as the main window's form shows it, without a window: what
// the save tests would read if the operator opened the card, switched edit
// mode on and pressed save. Commands that store cards ask the window's own
// question through it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db/card/card.h"
#include "db/form/card_form_checks.h"

// Texts longer than their field holds, by field name, as Windows-1251 bytes:
// the form shows them whole, so the tests judge what was given, not a cut.
using FullTexts = std::map<std::string_view, std::string, std::less<>>;

// The boxes, lists and ticks of the card as the window shows it, with one
// deliberate difference: where the window would quietly drop a pass-through
// loop behind a loop 1 that is no entrance loop, these values keep it, so the
// pass-through test refuses the card instead. A generation other than 1 shows
// as "43.33 и выше".
CardFormValues CardFormValuesOf(const SettingsEntry_v20& card, const FullTexts& fullTexts = {});
// The same into `values`, reusing what it holds: thousands of cards in a row
// cost no new boxes.
void FillCardFormValues(CardFormValues& values, const SettingsEntry_v20& card, const FullTexts& fullTexts = {});

// What keeps the card from being saved: each text too long for its field,
// then every save test it fails, as the form would show it. Empty when it
// may be saved into `slot`.
std::vector<std::string> CardSaveProblems(const SettingsEntry_v20& card, const FullTexts& fullTexts,
                                          const OtherCards& others, int slot);

// CardSaveProblems for one card after another, with one form kept between them.
class CardSaveCheck {
public:
    std::vector<std::string> Problems(const SettingsEntry_v20& card, const FullTexts& fullTexts,
                                      const OtherCards& others, int slot);

private:
    CardFormValues form_;
};
