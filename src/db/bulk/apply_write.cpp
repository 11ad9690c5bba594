/*
 * Puts a plan's cards into the table and saves once; both early returns come before the first
 * change to the cards.
 */
#include "db/bulk/apply_write.h"

#include <memory>

ApplyWriteResult WriteApplyPlan(CardDatabase& db, const ApplyPlan& plan, const ErrorReport& report) {
    if (!plan.ChangesCards()) return ApplyWriteResult::NothingChanged;
    if (!db.CanSave()) {
        if (report) report(kErrorCaption, kDiskWriteError);
        return ApplyWriteResult::CannotWrite;
    }
    db.KeepBackup(db, report);
    // Taken before the loop overwrites slots, since the history is noted against it; on the heap
    // because 9000 cards of 789 bytes are about 7 MB.
    const auto before = std::make_unique<CardTable>(db.cards);
    for (const ApplyRow& row : plan.rows) {
        if (row.action == ApplyAction::Unchanged) continue;
        db.cards[row.slot] = row.after;
    }
    // One "apply" entry per stored card, naming the file; written once the save is.
    db.NoteTableChanges(HistoryAction::Apply, *before, plan.source);
    return db.Save(report) ? ApplyWriteResult::Written : ApplyWriteResult::SaveFailed;
}
