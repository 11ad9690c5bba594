// What applying a file of cards would do, worked out without touching the
// database: each row's card before and after, and every problem at once.
// Nothing may be written unless the plan has no problem.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/card/card.h"
#include "db/bulk/input_rows.h"
#include "db/bulk/new_card_model.h"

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
    int slot = -1;  // where the card lies, or will lie; -1 when no slot is free
    // A changed card: the card the database holds. A new card: the card as
    // the row asks for it (the model's settings, then the row's values).
    SettingsEntry_v20 before{};
    SettingsEntry_v20 after{};  // the card the apply would store, EditDate stamped
    // A changed card: the fields it changes. A new card: the fields where the
    // stored card differs from what the row asked for. In record order.
    std::vector<const CardField*> changed;
};

struct ApplyPlan {
    std::filesystem::path source;
    std::vector<ApplyRow> rows;          // the rows with a usable code, in file order
    std::vector<InputProblem> problems;  // every problem, in the order of the rows
    int cardsAfter = 0;                  // cards in use once applied
    // Settings new rows leave to the database's template card, which lacks
    // them (a new database's lacks all), by TemplateGap: each said once,
    // instead of in every row.
    std::array<bool, kTemplateGaps> templateGaps{};

    int Count(ApplyAction action) const;
    bool TooManyCards() const { return cardsAfter > kCardSlots; }
    bool TemplateFallsShort() const;
    bool CanApply() const { return problems.empty() && !TooManyCards() && !TemplateFallsShort(); }
    // Whether applying would write anything.
    bool ChangesCards() const { return Count(ApplyAction::New) + Count(ApplyAction::Changed) > 0; }
};

// Plans `input` against the cards of `db`. A new card starts from `model`,
// then gets its code, a new MAC address drawn from `random` unless the row
// gives one, and the row's values. A row changes only the fields it names;
// EditDate, ProgDate, ProgID and PrevProgID are never taken from a file
// (EditDate becomes `now` on new and changed cards).
//
// A value a row gives may not be left out of the device's image: a non-empty
// PIN puts its SIM in use and a non-empty balance text switches the balance
// check on, unless the row gives UseSim (BalEnable) itself; then a SIM left
// unused (a check left off) is a problem.
//
// The card stored is the card the window would store after showing it and
// saving it (CardAsSaved). It must pass the save tests, its duplicate tests
// against the cards the database would then hold, and fit its texts into
// their fields; values the form cannot show and save back are problems.
ApplyPlan PlanApply(const InputRows& input, const CardTables& db, const NewCardModel& model, double now,
                    std::mt19937& random);

// The operator's text when the new cards do not fit into the free slots.
std::string ApplyTooLargeText(int cardCount);

// The words a script reads: "new", "changed", "unchanged"; and the operator's:
// "новая", "изменена", "без изменений".
const char* ApplyActionKey(ApplyAction action);
const char* ApplyActionTitle(ApplyAction action);
