/*
 * Moves whole card tables between the server and arrays indexed by slot. The loads start from
 * empty cards and lay the found rows over them, so a slot without a row ends up empty. They ask
 * for binary results, which IntFromBytes and CardFromBytes decode, and pass over slots outside 0
 * to kCardSlots - 1. The push goes the other way: it reads the file and its journal before it
 * opens a transaction, then checks the role, locks the tables, replaces the rows and commits.
 */
#include "db/server/server_cards.h"

#include <memory>
#include <string>
#include <vector>

#include "db/server/pg_connection.h"
#include "db/server/server_card_bytes.h"
#include "db/server/server_journal.h"
#include "db/storage/card_file.h"
#include "db/storage/database_ops.h"

namespace {

// A pushed journal keeps the authors its lines name, which only the schema's
// owner may do: anyone else's lines would bear their own name, and the
// journal would no longer say who changed what.
void RequireSchemaOwner(PgConnection& connection) {
    // MEMBER accepts the owning role itself as well as its direct and indirect members. The
    // owner's name comes in the same row, for the refusal below.
    const PgResult owner = connection.Exec(
        "SELECT pg_has_role(session_user, relowner, 'MEMBER'), pg_get_userbyid(relowner) "
        "FROM pg_catalog.pg_class WHERE oid = 'uoo9kt.journal'::regclass");
    if (owner.Value(0, 0) == "t") return;
    throw ServerError{{},
                      "Файл на сервер загружает только владелец базы карточек (роль «" +
                          std::string(owner.Value(0, 1)) + "», выполнившая server init), а не роль «" +
                          connection.User() + "»"};
}

}  // namespace

void LoadServerCards(PgConnection& connection, CardTables& tables, CardVersions& versions) {
    tables.cards.fill(EmptyCard());
    tables.templ = EmptyCard();
    // Version 0 stands for "no row", so every slot must be reset before the rows found are laid
    // over it.
    versions.assign(kCardSlots, 0);
    const PgResult cards = connection.Exec("SELECT slot, settings, version FROM uoo9kt.cards", {}, true);
    for (int row = 0; row < cards.Rows(); ++row) {
        const std::int64_t slot = IntFromBytes(cards.Value(row, 0));
        if (slot < 0 || slot >= kCardSlots) continue;
        tables.cards[static_cast<std::size_t>(slot)] = CardFromBytes(cards.Value(row, 1));
        versions[static_cast<std::size_t>(slot)] = IntFromBytes(cards.Value(row, 2));
    }
    tables.templ = LoadServerTemplate(connection);
}

// Slots out of range are dropped, so the result can be shorter than `slots`: callers must go by
// each row's own slot, not by its position in what they asked for.
std::vector<ServerCardRow> LoadServerCardRows(PgConnection& connection, const std::vector<int>& slots) {
    std::vector<ServerCardRow> rows;
    std::vector<std::optional<std::string>> asked;
    for (const int slot : slots) {
        if (slot < 0 || slot >= kCardSlots) continue;
        rows.push_back({slot, EmptyCard(), 0});
        asked.emplace_back(BinaryInt4(slot));
    }
    if (rows.empty()) return rows;
    // The ordinal n ties each answer to its place in the array, as the join promises no order.
    // Asked for {5, -1, 7}, `rows` holds 5 and 7 with ordinals 1 and 2, and the answer with n = 2
    // goes to rows[1]. A slot without a row gets no answer and keeps the empty card and version 0
    // it was given above.
    const PgResult found = connection.Exec(
        "SELECT a.n::bigint, c.settings, c.version FROM unnest($1::integer[]) WITH ORDINALITY AS a(slot, n) "
        "JOIN uoo9kt.cards c ON c.slot = a.slot",
        {BinaryArray(kPgInt4Array, kPgInt4, asked)}, true);
    for (int row = 0; row < found.Rows(); ++row) {
        ServerCardRow& card = rows[static_cast<std::size_t>(IntFromBytes(found.Value(row, 0)) - 1)];
        card.card = CardFromBytes(found.Value(row, 1));
        card.version = IntFromBytes(found.Value(row, 2));
    }
    return rows;
}

SettingsEntry_v20 LoadServerTemplate(PgConnection& connection) {
    const PgResult templ = connection.Exec("SELECT settings FROM uoo9kt.template WHERE id = 1", {}, true);
    return templ.Rows() > 0 ? CardFromBytes(templ.Value(0, 0)) : EmptyCard();
}

bool LoadServerBackup(PgConnection& connection, CardTables& backup) {
    // Repeatable read gives both queries the same snapshot, so the template card and the cards
    // belong to one backup even if another client replaces it in between.
    PgTransaction transaction(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const PgResult templ = connection.Exec("SELECT settings FROM uoo9kt.backup_template WHERE id = 1", {}, true);
    // The template row marks that a backup exists; without it `backup` is left as it was.
    if (templ.Rows() == 0) return false;
    backup.templ = CardFromBytes(templ.Value(0, 0));
    backup.cards.fill(EmptyCard());
    const PgResult cards = connection.Exec("SELECT slot, settings FROM uoo9kt.backup_cards", {}, true);
    for (int row = 0; row < cards.Rows(); ++row) {
        const std::int64_t slot = IntFromBytes(cards.Value(row, 0));
        if (slot < 0 || slot >= kCardSlots) continue;
        backup.cards[static_cast<std::size_t>(slot)] = CardFromBytes(cards.Value(row, 1));
    }
    transaction.Commit();
    return true;
}

PushResult PushCardFile(PgConnection& connection, const std::filesystem::path& file, bool replace) {
    auto tables = std::make_unique<CardTables>();
    if (!LoadCardFile(file, tables->cards.data(), kCardSlots, tables->templ))
        throw ServerError{{}, std::string(kLoadErrorText) + ": " + file.string()};
    const std::vector<JournalLine> journal = JournalLinesBeside(file);

    PushResult result;
    // An all-zero slot needs no row: the server reads it back as the file has it.
    std::vector<std::optional<std::string>> slots, settings;
    for (int slot = 0; slot < kCardSlots; ++slot) {
        const SettingsEntry_v20& card = tables->cards[static_cast<std::size_t>(slot)];
        if (IsSlotInUse(card)) ++result.cards;
        // This test is not the one used for the count: a slot that is not in use but has some byte
        // set is still sent, so that the server holds the file's slots byte for byte.
        if (AllZero(card)) continue;
        slots.emplace_back(BinaryInt4(slot));
        settings.emplace_back(CardBytes(card));
    }
    result.journalLines = static_cast<int>(journal.size());

    PgTransaction transaction(connection);
    // This comes before the lock, so a role that will be refused does not hold up other clients.
    RequireSchemaOwner(connection);
    // Another push waits here, then finds these cards.
    connection.Exec("LOCK TABLE uoo9kt.cards, uoo9kt.template IN EXCLUSIVE MODE");
    const PgResult held = connection.Exec("SELECT count(*) FROM uoo9kt.cards");
    const std::string count(held.Value(0, 0));
    // The result is asked for as text here, hence the comparison with "0".
    if (count != "0" && !replace) {
        throw ServerError{{},
                          "На сервере уже есть карточки (записей: " + count +
                              "); заменить их файлом: server push FILE --replace"};
    }
    // Deleting first frees the slot numbers for the insert and removes cards whose slots are empty
    // in the file. The deletes share the transaction with the inserts, so a failure further down
    // leaves the old cards in place.
    connection.Exec("DELETE FROM uoo9kt.cards");
    connection.Exec("DELETE FROM uoo9kt.template");
    connection.Exec("INSERT INTO uoo9kt.cards (slot, settings) SELECT * FROM unnest($1::integer[], $2::bytea[])",
                    {BinaryArray(kPgInt4Array, kPgInt4, slots), BinaryArray(kPgByteaArray, kPgBytea, settings)});
    // The template row is written even when the card is all zero, unlike the rows of empty slots.
    connection.Exec("INSERT INTO uoo9kt.template (id, settings) VALUES (1, $1)",
                    {PgParam::Bytes(CardBytes(tables->templ), kPgBytea)});
    InsertPushedJournal(connection, journal);
    transaction.Commit();
    return result;
}
