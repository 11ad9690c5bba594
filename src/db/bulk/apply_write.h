// Storing a planned apply: the one place where cards from a file enter the
// database, each with its card before and after and the file it came from.
#pragma once

#include "db/bulk/apply_plan.h"
#include "db/storage/card_database.h"

enum class ApplyWriteResult {
    Written,         // backup, cards, save
    NothingChanged,  // every row unchanged: nothing written, not even the backup
    CannotWrite,     // the database file may not be replaced: nothing written, nothing changed
    SaveFailed,      // the cards are in memory, the file was not written (reported)
};

// Stores a plan without problems (CanApply): checks that the database can be
// saved, writes the kept backup (its failure is reported and the apply goes
// on, as for import and merge), puts the new and changed cards into their
// slots and saves once. Leaves the template card as it is.
ApplyWriteResult WriteApplyPlan(CardDatabase& db, const ApplyPlan& plan, const ErrorReport& report);
