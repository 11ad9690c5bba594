/*
 * Whole-database operations over CardTables: export, backup, import and merge. Import and merge
 * first load the file into separate tables, so a failed load touches neither the database nor its
 * backups. They then back up the current state and only after that change it.
 */
#include "database_ops.h"

#include <map>
#include <memory>

#include "file_system.h"

namespace fs = std::filesystem;

namespace {

using CardSet = std::map<std::uint32_t, SettingsEntry_v20>;

// A later slot replaces an earlier one with the same code.
CardSet BuildSet(const CardTable& cards) {
    // The map is ordered by code, and MergeCardTables relies on that order when it refills the
    // slots.
    CardSet set;
    for (const SettingsEntry_v20& card : cards) {
        if (!IsSlotInUse(card)) continue;
        const std::uint32_t code = card.KodUoo;  // the map takes a reference; the field is packed
        set.insert_or_assign(code, card);
    }
    return set;
}

}  // namespace

bool ExportDatabase(const fs::path& file, const CardTables& db, const ErrorReport& report) {
    return SaveCardFile(file, db.cards.data(), kCardSlots, db.templ, report);
}

bool WriteBackup(const fs::path& backup, const CardTables& db, const ErrorReport& report) {
    // Must run before the save, which writes to the same name the latest backup has.
    ShiftNumberedCopies(backup, kKeptBackups);
    return SaveCardFile(backup, db.cards.data(), kCardSlots, db.templ, report);
}

bool ImportDatabase(const fs::path& file, CardTables& db, const fs::path& backup, const ErrorReport& report) {
    auto scratch = std::make_unique<CardTables>();
    if (!LoadCardFile(file, scratch->cards.data(), kCardSlots, scratch->templ)) return false;
    // The result is not checked: a failed backup goes to `report` and the import continues.
    WriteBackup(backup, db, report);
    db = *scratch;
    return true;
}

MergeResult MergeDatabase(const fs::path& file, CardTables& db, const fs::path& backup, const ErrorReport& report) {
    auto incoming = std::make_unique<CardTables>();
    if (!LoadCardFile(file, incoming->cards.data(), kCardSlots, incoming->templ)) {
        return {MergeOutcome::LoadFailed, 0};
    }
    WriteBackup(backup, db, report);
    // Only cards are merged; the current template stays and the incoming one is dropped.
    const int total = MergeCardTables(db.cards, incoming->cards);
    return {total > kCardSlots ? MergeOutcome::TooManyCards : MergeOutcome::Merged, total};
}

int MergeCardTables(CardTable& cards, const CardTable& incoming) {
    CardSet current = BuildSet(cards);
    for (const auto& [code, card] : BuildSet(incoming)) {
        auto it = current.find(code);
        if (it == current.end())
            current.emplace(code, card);
        else if (it->second.EditDate < card.EditDate)
            it->second = card;
    }

    const int total = static_cast<int>(current.size());
    // Returns before `cards` is touched, so a total above kCardSlots tells the caller that nothing
    // changed.
    if (total > kCardSlots) return total;

    // Clears every slot first, so no old card remains behind the merged ones. Codes 700, 32001 and
    // 5 end up in slots 0, 1 and 2 as 5, 700 and 32001.
    cards.fill(EmptyCard());
    int slot = 0;
    for (const auto& entry : current) cards[slot++] = entry.second;
    return total;
}

std::string MergeTooLargeText(int cardCount) {
    return "Слияние не выполнено: объединённая БД содержала бы " + std::to_string(cardCount) +
           " записей, а помещается не более " + std::to_string(kCardSlots) + ".\n\nТекущая БД не изменена.";
}
