// What applying a file of cards would do, worked out without touching the
// database: each row's card before and after, and every problem at once.
// Nothing may be written unless the plan has no problem.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/card/card.h"
#include "db/bulk/input_rows.h"

struct CardField;

enum class ApplyAction {
    New,        // a code the database lacks: a new card in the first free slot
    Changed,    // the row changes fields of the card of its code
    Unchanged,  // the row names only values the card holds already
};

struct ApplyRow {
    int row = 0;
    std::uint32_t code = 0;
    ApplyAction action = ApplyAction::Unchanged;
    int slot = -1;                          // where the card lies, or will lie; -1 when no slot is free
    SettingsEntry_v20 before{};             // the card the database holds (all zero for a new card)
    SettingsEntry_v20 after{};              // the card the apply would store, EditDate stamped
    std::vector<const CardField*> changed;  // the fields a changed card changes, in record order
};

struct ApplyPlan {
    std::filesystem::path source;
    std::vector<ApplyRow> rows;          // the rows with a usable code, in file order
    std::vector<InputProblem> problems;  // every problem, in the order of the rows
    int cardsAfter = 0;                  // cards in use once applied

    int Count(ApplyAction action) const;
    bool TooManyCards() const { return cardsAfter > kCardSlots; }
    bool CanApply() const { return problems.empty() && !TooManyCards(); }
    // Whether applying would write anything.
    bool ChangesCards() const { return Count(ApplyAction::New) + Count(ApplyAction::Changed) > 0; }
};

// Plans `input` against the cards of `db`. A new card starts from `templ` (the
// database's template card, or one made by MakeTemplateCard) as the window
// starts one in an empty slot: firmware "43.33 и выше", no option bits, no
// balance phones; then its code, a new MAC address drawn from `random` unless
// the row gives one, and the row's values. A row changes
// only the fields it names; EditDate, ProgDate, ProgID and PrevProgID are
// never taken from a file (EditDate becomes `now` on new and changed cards).
// Every new or changed card must pass the save tests as the form would show
// it, its duplicate tests against the cards the database would then hold,
// and fit its texts into their fields.
ApplyPlan PlanApply(const InputRows& input, const CardTables& db, const SettingsEntry_v20& templ, double now,
                    std::mt19937& random);

// The operator's text when the new cards do not fit into the free slots.
std::string ApplyTooLargeText(int cardCount);

// The words a script reads: "new", "changed", "unchanged"; and the operator's:
// "новая", "изменена", "без изменений".
const char* ApplyActionKey(ApplyAction action);
const char* ApplyActionTitle(ApplyAction action);
