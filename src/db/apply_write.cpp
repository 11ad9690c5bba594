#include "apply_write.h"

#include "database_ops.h"

ApplyWriteResult WriteApplyPlan(CardDatabase& db, const ApplyPlan& plan, const ErrorReport& report) {
    if (!plan.ChangesCards()) return ApplyWriteResult::NothingChanged;
    if (!db.CanSave()) {
        if (report) report(kErrorCaption, kDiskWriteError);
        return ApplyWriteResult::CannotWrite;
    }
    WriteBackup(db.BackupPath(), db, report);
    // Each stored card: row.before as the database held it, row.after as it is now, from plan.source.
    for (const ApplyRow& row : plan.rows) {
        if (row.action == ApplyAction::Unchanged) continue;
        db.cards[row.slot] = row.after;
    }
    return db.Save(report) ? ApplyWriteResult::Written : ApplyWriteResult::SaveFailed;
}
