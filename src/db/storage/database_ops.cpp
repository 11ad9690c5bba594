/*
 * Runs import and merge in the order load, check, back up, replace, so whatever can be refused is
 * settled on copies before the live tables change. The overloads taking a backup path wrap
 * WriteBackup in a BackupStep and pass on to those taking a step. MergeCardTables gets its
 * decisions from PlanMerge, so a preview planned from the same tables agrees with the merge.
 */
#include "db/storage/database_ops.h"

#include <memory>

#include "db/platform/file_system.h"
#include "db/storage/merge_plan.h"

namespace fs = std::filesystem;

bool ExportDatabase(const fs::path& file, const CardTables& db, const ErrorReport& report) {
    return SaveCardFile(file, db.cards.data(), kCardSlots, db.templ, report);
}

bool WriteBackup(const fs::path& backup, const CardTables& db, const ErrorReport& report) {
    // Has to precede the save, which writes to the unnumbered name that the newest backup still
    // holds.
    ShiftNumberedCopies(backup, kKeptBackups);
    return SaveCardFile(backup, db.cards.data(), kCardSlots, db.templ, report);
}

namespace {

// The step captures both arguments by reference, so it must not outlive them; the callers below
// use it up within a single call.
BackupStep BackupFile(const fs::path& backup, const ErrorReport& report) {
    return [&backup, &report](const CardTables& current) { WriteBackup(backup, current, report); };
}

}  // namespace

bool ImportDatabase(const fs::path& file, CardTables& db, const fs::path& backup, const ErrorReport& report,
                    const BeforeWriting& beforeWriting) {
    return ImportDatabase(file, db, BackupFile(backup, report), beforeWriting);
}

bool ImportDatabase(const fs::path& file, CardTables& db, const BackupStep& keepBackup,
                    const BeforeWriting& beforeWriting) {
    // 9000 slots of at least 358 bytes come to over 3 MB, too much to put on a stack without care,
    // hence the heap.
    auto scratch = std::make_unique<CardTables>();
    if (!LoadCardFile(file, scratch->cards.data(), kCardSlots, scratch->templ)) return false;
    if (beforeWriting) beforeWriting();
    // db still holds the old cards here; after the assignment below the backup would receive the
    // imported ones instead.
    keepBackup(db);
    db = *scratch;
    return true;
}

MergeResult MergeDatabase(const fs::path& file, CardTables& db, const fs::path& backup, const ErrorReport& report,
                          const BeforeWriting& beforeWriting) {
    return MergeDatabase(file, db, BackupFile(backup, report), beforeWriting);
}

MergeResult MergeDatabase(const fs::path& file, CardTables& db, const BackupStep& keepBackup,
                          const BeforeWriting& beforeWriting) {
    auto incoming = std::make_unique<CardTables>();
    if (!LoadCardFile(file, incoming->cards.data(), kCardSlots, incoming->templ)) {
        return {MergeOutcome::LoadFailed, 0};
    }
    auto merged = std::make_unique<CardTable>(db.cards);
    // Merging into a copy leaves db as the source of the backup and lets an oversized result be
    // dropped without undoing anything.
    const int total = MergeCardTables(*merged, incoming->cards);
    if (total > kCardSlots) return {MergeOutcome::TooManyCards, total};
    if (beforeWriting) beforeWriting();
    keepBackup(db);
    db.cards = *merged;
    return {MergeOutcome::Merged, total};
}

int MergeCardTables(CardTable& cards, const CardTable& incoming) {
    // The maps hold copies of the cards, so emptying the table below loses nothing that the plan
    // still refers to.
    const CardsByCode current = CardsInUseByCode(cards);
    const CardsByCode other = CardsInUseByCode(incoming);
    const std::vector<MergePlanLine> plan = PlanMerge(current, other);
    const int total = static_cast<int>(plan.size());
    // Each plan line takes one slot, so a longer plan would run past the end of the table; the
    // test also has to come before the fill to leave the cards alone.
    if (total > kCardSlots) return total;

    cards.fill(EmptyCard());
    int slot = 0;
    // Taken and Added both draw on the other set. Current codes 5 and 9 merged with 7 and a
    // later-dated 9 fill slots 0 to 2 with 5, 7 and 9, the last from the other set; the remaining
    // slots stay empty.
    for (const MergePlanLine& line : plan)
        cards[slot++] = line.action == MergeAction::Kept ? current.at(line.code) : other.at(line.code);
    return total;
}

std::string MergeTooLargeText(int cardCount) {
    return "Слияние не выполнено: объединённая БД содержала бы " + std::to_string(cardCount) +
           " записей, а помещается не более " + std::to_string(kCardSlots) + ".\n\nТекущая БД не изменена.";
}
