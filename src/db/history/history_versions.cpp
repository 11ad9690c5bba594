/*
 * Works out what a card's history implies by walking entries that must be ordered newest first.
 * Undo puts old values back on a copy, so neither the history nor the current card changes.
 */
#include "db/history/history_versions.h"

#include "db/card/card_fields.h"
#include "db/card/field_value.h"

namespace {

void Undo(SettingsEntry_v20& card, const HistoryEntry& entry) {
    for (const FieldChange& change : entry.changes) {
        const CardField* field = FindCardField(change.field);
        // Names that FindCardField doesn't find and fields that CountsAsChange turns down are
        // passed over and keep the value the card already has.
        if (field != nullptr && CountsAsChange(*field)) SetFieldFromJson(card, *field, nlohmann::json(change.before));
    }
}

}  // namespace

// The result points into `newestFirst`, so that vector must outlive it unchanged.
StateEntryRefs StateEntriesOf(const std::vector<HistoryEntry>& newestFirst, std::uint32_t code) {
    StateEntryRefs refs;
    for (const HistoryEntry& entry : newestFirst) {
        if (entry.code != code) continue;
        // Stopping at the run keeps a check older than it from being taken for its result.
        if (entry.action == HistoryActionKey(HistoryAction::Program)) {
            refs.program = &entry;
            break;
        }
        if (entry.action == HistoryActionKey(HistoryAction::Check) && refs.check == nullptr) refs.check = &entry;
    }
    return refs;
}

SettingsEntry_v20 ProgrammedCard(const HistoryEntry& program) { return program.written.value_or(EmptyCard()); }

SettingsEntry_v20 CardVersion(const std::vector<HistoryEntry>& newestFirst, std::size_t index,
                              const SettingsEntry_v20& current) {
    SettingsEntry_v20 version = current;
    // With index 2, entries 0 and 1 are undone and 2 stays. Going from the newest back lets the
    // oldest `before` of a field win.
    for (std::size_t i = 0; i < index && i < newestFirst.size(); ++i) {
        if (newestFirst[i].code == current.KodUoo) Undo(version, newestFirst[i]);
    }
    if (index < newestFirst.size() && newestFirst[index].action == HistoryActionKey(HistoryAction::Delete))
        Undo(version, newestFirst[index]);
    version.EditDate = current.EditDate;
    version.ProgDate = current.ProgDate;
    version.ProgID = current.ProgID;
    version.PrevProgID = current.PrevProgID;
    return version;
}
