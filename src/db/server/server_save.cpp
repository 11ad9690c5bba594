/*
 * Compares the cards as read with the cards as they are now and writes the differences in one
 * transaction, using each row's version to detect other clients' changes. RowsOf sorts the changed
 * slots into updates, inserts, deletes and stamps; WriteSave refuses cards under another session's
 * edit lock and then runs the statements one after another. Missed compares the slots sent with
 * the slots the server returned, and the first one lacking ends the save before its commit.
 * ConflictAt then looks up who changed that card. New versions gather in a copy that reaches the
 * caller only after the commit.
 */
#include "db/server/server_save.h"

#include <set>
#include <string>
#include <vector>

#include "db/server/pg_connection.h"
#include "db/server/server_card_bytes.h"
#include "db/server/server_edit_lock.h"
#include "db/server/server_journal.h"

namespace {

// Builds PostgreSQL's array literal: 3 and 7 give "{3,7}", and no values give "{}". The size test
// puts a comma before every value but the first, as only the brace is there at that point.
std::string IntArrayText(const std::vector<std::int64_t>& values) {
    std::string text = "{";
    for (const std::int64_t value : values) text += (text.size() > 1 ? "," : "") + std::to_string(value);
    return text + "}";
}

// The rows a save sends, one list per statement.
struct SaveRows {
    // Element i of the slots, versions and settings of one statement belongs to one card, because
    // unnest pairs the arrays by position. Add to all lists of a group together.
    std::vector<std::int64_t> updateSlots, updateVersions;
    std::vector<std::optional<std::string>> updateSettings;
    std::vector<std::int64_t> insertSlots;
    std::vector<std::optional<std::string>> insertSettings;
    std::vector<std::int64_t> deleteSlots, deleteVersions;
    std::vector<std::int64_t> stampSlots, stampVersions;
    std::vector<std::string> stampSettings;
};

// Version 0 stands for a slot without a row on the server, so it leads to an insert; any other
// version must still match the row when the statement runs. Slots are visited in ascending order,
// so the lists are ascending too.
SaveRows RowsOf(const ServerSave& save) {
    SaveRows rows;
    for (int slot = 0; slot < kCardSlots; ++slot) {
        const auto at = static_cast<std::size_t>(slot);
        const SettingsEntry_v20& now = save.now.cards[at];
        // Unchanged cards are never sent, so another client's change to one of them does not make
        // this save a conflict.
        if (SameCard(now, save.read.cards[at])) continue;
        const std::int64_t version = save.versions[at];
        // Tested before the other cases, since a programmed card would otherwise count as an
        // ordinary update. It needs an existing row: a programmed card with version 0 is inserted
        // whole.
        if (version != 0 && save.stamped != nullptr && save.stamped->count(slot) != 0) {
            rows.stampSlots.push_back(slot);
            rows.stampVersions.push_back(version);
            rows.stampSettings.push_back(CardBytes(now));
        } else if (version == 0) {
            rows.insertSlots.push_back(slot);
            rows.insertSettings.emplace_back(CardBytes(now));
        } else if (AllZero(now)) {
            rows.deleteSlots.push_back(slot);
            rows.deleteVersions.push_back(version);
        } else {
            rows.updateSlots.push_back(slot);
            rows.updateVersions.push_back(version);
            rows.updateSettings.emplace_back(CardBytes(now));
        }
    }
    return rows;
}

// The first slot of `sent` the statement did not write: another client got there first.
std::optional<int> Missed(const std::vector<std::int64_t>& sent, const PgResult& written, CardVersions& versions,
                          bool deleted) {
    // Relies on RETURNING listing only the rows really written. If slots 4 and 9 were sent and
    // only 4 came back, slot 4 gets its new version and 9 is returned.
    std::set<std::int64_t> done;
    for (int row = 0; row < written.Rows(); ++row) {
        const std::int64_t slot = IntFromBytes(written.Value(row, 0));
        done.insert(slot);
        // A deleted slot goes back to 0, the mark of a slot without a row, so a later card there
        // is inserted. The delete returns no version column, so column 1 must not be read for it.
        versions[static_cast<std::size_t>(slot)] = deleted ? 0 : IntFromBytes(written.Value(row, 1));
    }
    for (const std::int64_t slot : sent) {
        if (done.count(slot) == 0) return static_cast<int>(slot);
    }
    return std::nullopt;
}

// Who saved the card in `slot` last: its row, or for a card deleted since, its last journal entry.
ServerConflict ConflictAt(PgConnection& connection, const ServerSave& save, int slot) {
    const auto at = static_cast<std::size_t>(slot);
    ServerConflict conflict;
    conflict.slot = slot;
    // The code comes from the card as read, which is the one the user knew; a slot that was empty
    // then has no code there, so the new card's code is used.
    conflict.code = IsSlotInUse(save.read.cards[at]) ? save.read.cards[at].KodUoo : save.now.cards[at].KodUoo;
    const std::vector<PgParam> param = {PgParam::Text(std::to_string(slot))};
    // floor matters because a cast to bigint rounds: a save at 10:42:59.7 would become 10:43:00
    // without it.
    PgResult row = connection.Exec(
        "SELECT saved_by, coalesce(saved_host, ''), floor(extract(epoch FROM saved_at))::bigint "
        "FROM uoo9kt.cards WHERE slot = $1",
        param);
    // No row means the card was deleted meanwhile, so the newest journal entry for the slot
    // answers instead.
    if (row.Rows() == 0) {
        row = connection.Exec(
            "SELECT username, coalesce(host, ''), floor(extract(epoch FROM at))::bigint "
            "FROM uoo9kt.journal WHERE slot = $1 ORDER BY id DESC LIMIT 1",
            param);
    }
    // With neither a row nor a journal entry, the conflict carries only the slot and code; user
    // and host stay empty.
    if (row.Rows() == 0) return conflict;
    conflict.user = row.Value(0, 0);
    conflict.host = row.Value(0, 1);
    conflict.at = static_cast<std::time_t>(std::stoll(std::string(row.Value(0, 2))));
    return conflict;
}

// Replaces the previous backup as a whole. It must run inside the caller's transaction, so that a
// failure after the two deletes brings the old backup back.
void WriteBackupCopy(PgConnection& connection, const CardTables& backup) {
    std::vector<std::optional<std::string>> slots, settings;
    for (int slot = 0; slot < kCardSlots; ++slot) {
        const SettingsEntry_v20& card = backup.cards[static_cast<std::size_t>(slot)];
        // Empty slots are not stored; a slot missing from the backup table is an empty card.
        if (AllZero(card)) continue;
        slots.emplace_back(BinaryInt4(slot));
        settings.emplace_back(CardBytes(card));
    }
    connection.Exec("DELETE FROM uoo9kt.backup_cards");
    connection.Exec("DELETE FROM uoo9kt.backup_template");
    connection.Exec("INSERT INTO uoo9kt.backup_cards (slot, settings) SELECT * FROM unnest($1::integer[], $2::bytea[])",
                    {BinaryArray(kPgInt4Array, kPgInt4, slots), BinaryArray(kPgByteaArray, kPgBytea, settings)});
    connection.Exec("INSERT INTO uoo9kt.backup_template (id, settings) VALUES (1, $1)",
                    {PgParam::Bytes(CardBytes(backup.templ), kPgBytea)});
}

// Refuses, before anything is written, to write cards that another session is
// editing, naming each with its holder.
void RefuseEditedCards(PgConnection& connection, const ServerSave& save, const SaveRows& rows) {
    // Stamped slots are left out on purpose of this list, so another session's edit lock does not
    // stop a programmed card from getting its stamp.
    std::vector<int> written;
    for (const auto* slots : {&rows.updateSlots, &rows.insertSlots, &rows.deleteSlots})
        for (const std::int64_t slot : *slots) written.push_back(static_cast<int>(slot));
    if (written.empty()) return;
    const EditHolders holders = OtherEditHolders(connection, written);
    if (holders.empty()) return;
    std::string text = "Эти карточки сейчас редактируют; ничего не записано:";
    for (const auto& [slot, holder] : holders) {
        const auto at = static_cast<std::size_t>(slot);
        // Same choice as in ConflictAt: the card as read, or the new one when the slot was empty.
        const SettingsEntry_v20& card = IsSlotInUse(save.read.cards[at]) ? save.read.cards[at] : save.now.cards[at];
        text += "\n" + EditingText(card.KodUoo, holder);
    }
    throw ServerError{{}, text};
}

// A stamp refused because the card changed (or went) since it was read.
bool IsStaleStamp(const ServerError& e) { return e.sqlstate == "40001" || e.sqlstate == "P0002"; }

// The first slot of `rows.stampSlots` that could not be stamped; the others get their new versions.
std::optional<int> Stamp(PgConnection& connection, const SaveRows& rows, const PgParam& host, CardVersions& written) {
    // Stamps go one call at a time, each with its own version check inside stamp_card, unlike the
    // other writes, which send whole arrays.
    for (std::size_t i = 0; i < rows.stampSlots.size(); ++i) {
        try {
            const PgResult version = connection.Exec("SELECT uoo9kt.stamp_card($1, $2, $3, $4)",
                                                     {PgParam::Text(std::to_string(rows.stampSlots[i])),
                                                      PgParam::Text(std::to_string(rows.stampVersions[i])),
                                                      PgParam::Bytes(rows.stampSettings[i], kPgBytea), host});
            written[static_cast<std::size_t>(rows.stampSlots[i])] = std::stoll(std::string(version.Value(0, 0)));
        } catch (const ServerError& e) {
            // Other errors go on to the caller. After a stale stamp PostgreSQL rejects further
            // statements in this transaction, so the loop stops at once and WriteSave must return
            // without running anything more.
            if (!IsStaleStamp(e)) throw;
            return static_cast<int>(rows.stampSlots[i]);
        }
    }
    return std::nullopt;
}

// The writes of SaveServerCards in one transaction; the slot that another
// client changed first, with nothing written.
std::optional<int> WriteSave(PgConnection& connection, const ServerSave& save, const SaveRows& rows,
                             bool templateChanged, CardVersions& written) {
    const PgParam host = save.host.empty() ? PgParam::Null() : PgParam::Text(save.host);
    PgTransaction transaction(connection);
    // Must come before the first write and inside the transaction; it throws when a card is held,
    // which ends the save.
    RefuseEditedCards(connection, save, rows);
    std::optional<int> missed;
    if (!rows.updateSlots.empty()) {
        // The version test in WHERE is the guard. A card read at version 5 and saved by someone
        // else is now at 6, so it matches nothing, is not returned, and Missed reports its slot. A
        // match raises the version by one, which makes other clients' older copies stale in turn.
        const PgResult updated = connection.Exec(
            "UPDATE uoo9kt.cards c SET settings = i.settings, version = c.version + 1, saved_by = session_user, "
            "saved_host = $4, saved_at = now() "
            "FROM unnest($1::bigint[], $2::bigint[], $3::bytea[]) AS i(slot, version, settings) "
            "WHERE c.slot = i.slot AND c.version = i.version RETURNING c.slot, c.version",
            {PgParam::Text(IntArrayText(rows.updateSlots)), PgParam::Text(IntArrayText(rows.updateVersions)),
             BinaryArray(kPgByteaArray, kPgBytea, rows.updateSettings), host},
            true);
        missed = Missed(rows.updateSlots, updated, written, false);
    }
    if (!missed && !rows.insertSlots.empty()) {
        // A slot that another client filled meanwhile is passed over without an error, and its
        // absence from RETURNING is what Missed detects.
        const PgResult inserted = connection.Exec(
            "INSERT INTO uoo9kt.cards (slot, settings, saved_host) "
            "SELECT s, b, $3 FROM unnest($1::integer[], $2::bytea[]) AS i(s, b) "
            "ON CONFLICT (slot) DO NOTHING RETURNING slot::bigint, version",
            {PgParam::Text(IntArrayText(rows.insertSlots)), BinaryArray(kPgByteaArray, kPgBytea, rows.insertSettings),
             host},
            true);
        missed = Missed(rows.insertSlots, inserted, written, false);
    }
    if (!missed && !rows.deleteSlots.empty()) {
        // Guarded like the update: a card that was changed after it was read is not deleted, and
        // its slot comes back as missed.
        const PgResult deleted = connection.Exec(
            "DELETE FROM uoo9kt.cards c USING unnest($1::integer[], $2::bigint[]) AS i(slot, version) "
            "WHERE c.slot = i.slot AND c.version = i.version RETURNING c.slot::bigint",
            {PgParam::Text(IntArrayText(rows.deleteSlots)), PgParam::Text(IntArrayText(rows.deleteVersions))}, true);
        missed = Missed(rows.deleteSlots, deleted, written, true);
    }
    if (!missed) missed = Stamp(connection, rows, host, written);
    // Leaving without Commit drops everything done so far, including statements that succeeded.
    // `written` may already hold versions from them, so the caller must discard it.
    if (missed) return missed;
    // The template row has no version to compare, so it is written whenever it differs from the
    // one read.
    if (templateChanged) {
        connection.Exec(
            "INSERT INTO uoo9kt.template (id, settings) VALUES (1, $1) "
            "ON CONFLICT (id) DO UPDATE SET settings = EXCLUDED.settings",
            {PgParam::Bytes(CardBytes(save.now.templ), kPgBytea)});
    }
    if (save.backup != nullptr) WriteBackupCopy(connection, *save.backup);
    // In the same transaction as the cards, so the journal never tells of a change that was not
    // committed.
    InsertJournalEntries(connection, save.journal, save.host);
    transaction.Commit();
    return std::nullopt;
}

}  // namespace

std::optional<ServerConflict> SaveServerCards(PgConnection& connection, const ServerSave& save,
                                              CardVersions& versions) {
    const SaveRows rows = RowsOf(save);
    const bool templateChanged = !SameCard(save.now.templ, save.read.templ);
    // Nothing to write means no transaction at all. Journal lines or a backup alone are still
    // enough to go on.
    if (rows.updateSlots.empty() && rows.insertSlots.empty() && rows.deleteSlots.empty() && rows.stampSlots.empty() &&
        !templateChanged && save.journal.empty() && save.backup == nullptr)
        return std::nullopt;
    // A copy, because Missed and Stamp fill in new versions before the outcome is known; after a
    // conflict or an exception the caller's `versions` still match what it read.
    CardVersions written = versions;
    // Who got there first is asked once the refused transaction is gone.
    if (const std::optional<int> missed = WriteSave(connection, save, rows, templateChanged, written))
        return ConflictAt(connection, save, *missed);
    versions = std::move(written);
    return std::nullopt;
}

std::string ServerConflictText(const ServerConflict& conflict) {
    return "Карточку " + std::to_string(conflict.code) + " изменил " + conflict.user + " (ПК " + conflict.host +
           ") в " + LocalClockText(conflict.at) + "; ваши изменения не записаны";
}
