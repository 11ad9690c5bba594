#include "db/server/server_cards.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/server/pg_connection.h"
#include "db/server/server_journal.h"
#include "db/storage/card_file.h"
#include "db/storage/database_ops.h"

namespace {

std::string CardBytes(const SettingsEntry_v20& card) { return {reinterpret_cast<const char*>(&card), kCardSize}; }

SettingsEntry_v20 CardFromBytes(std::string_view bytes) {
    if (bytes.size() != kCardSize)
        throw ServerError{{}, "На сервере карточка не того размера: " + std::to_string(bytes.size())};
    SettingsEntry_v20 card;
    std::memcpy(&card, bytes.data(), kCardSize);
    return card;
}

// An integer (4 or 8 bytes) as the server sends it in binary.
std::int64_t IntFromBytes(std::string_view bytes) {
    std::uint64_t value = 0;
    for (const char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
    return bytes.size() == 4 ? static_cast<std::int32_t>(value) : static_cast<std::int64_t>(value);
}

bool AllZero(const SettingsEntry_v20& card) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&card);
    return std::all_of(bytes, bytes + kCardSize, [](unsigned char b) { return b == 0; });
}

// A pushed journal keeps the authors its lines name, which only the schema's
// owner may do: anyone else's lines would bear their own name, and the
// journal would no longer say who changed what.
void RequireSchemaOwner(PgConnection& connection) {
    const PgResult owner = connection.Exec(
        "SELECT pg_has_role(session_user, relowner, 'MEMBER'), pg_get_userbyid(relowner) "
        "FROM pg_catalog.pg_class WHERE oid = 'uoo9kt.journal'::regclass");
    if (owner.Value(0, 0) == "t") return;
    throw ServerError{{},
                      "Файл на сервер загружает только владелец базы карточек (роль «" +
                          std::string(owner.Value(0, 1)) + "», выполнившая server init), а не роль «" +
                          connection.User() + "»"};
}

// Advisory lock key of a card being programmed: (kProgramLockKey, slot).
constexpr const char* kProgramLockKey = "428011002";
// The application name of a session programming a card, before its host's name.
constexpr const char* kProgramHolder = "uoo9kt-cli@";

// Byte for byte, as the server keeps them.
bool SameCard(const SettingsEntry_v20& a, const SettingsEntry_v20& b) {
    const auto* first = reinterpret_cast<const unsigned char*>(&a);
    return std::equal(first, first + kCardSize, reinterpret_cast<const unsigned char*>(&b));
}

std::string IntArrayText(const std::vector<std::int64_t>& values) {
    std::string text = "{";
    for (const std::int64_t value : values) text += (text.size() > 1 ? "," : "") + std::to_string(value);
    return text + "}";
}

// The rows a save sends, one list per statement.
struct SaveRows {
    std::vector<std::int64_t> updateSlots, updateVersions;
    std::vector<std::optional<std::string>> updateSettings;
    std::vector<std::int64_t> insertSlots;
    std::vector<std::optional<std::string>> insertSettings;
    std::vector<std::int64_t> deleteSlots, deleteVersions;
    std::vector<std::int64_t> stampSlots, stampVersions;
    std::vector<std::string> stampSettings;
};

SaveRows RowsOf(const ServerSave& save) {
    SaveRows rows;
    for (int slot = 0; slot < kCardSlots; ++slot) {
        const auto at = static_cast<std::size_t>(slot);
        const SettingsEntry_v20& now = save.now.cards[at];
        if (SameCard(now, save.read.cards[at])) continue;
        const std::int64_t version = save.versions[at];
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
    std::set<std::int64_t> done;
    for (int row = 0; row < written.Rows(); ++row) {
        const std::int64_t slot = IntFromBytes(written.Value(row, 0));
        done.insert(slot);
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
    conflict.code = IsSlotInUse(save.read.cards[at]) ? save.read.cards[at].KodUoo : save.now.cards[at].KodUoo;
    const std::vector<PgParam> param = {PgParam::Text(std::to_string(slot))};
    PgResult row = connection.Exec(
        "SELECT saved_by, coalesce(saved_host, ''), floor(extract(epoch FROM saved_at))::bigint "
        "FROM uoo9kt.cards WHERE slot = $1",
        param);
    if (row.Rows() == 0) {
        row = connection.Exec(
            "SELECT username, coalesce(host, ''), floor(extract(epoch FROM at))::bigint "
            "FROM uoo9kt.journal WHERE slot = $1 ORDER BY id DESC LIMIT 1",
            param);
    }
    if (row.Rows() == 0) return conflict;
    conflict.user = row.Value(0, 0);
    conflict.host = row.Value(0, 1);
    conflict.at = static_cast<std::time_t>(std::stoll(std::string(row.Value(0, 2))));
    return conflict;
}

void WriteBackupCopy(PgConnection& connection, const CardTables& backup) {
    std::vector<std::optional<std::string>> slots, settings;
    for (int slot = 0; slot < kCardSlots; ++slot) {
        const SettingsEntry_v20& card = backup.cards[static_cast<std::size_t>(slot)];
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

// A stamp refused because the card changed (or went) since it was read.
bool IsStaleStamp(const ServerError& e) { return e.sqlstate == "40001" || e.sqlstate == "P0002"; }

// The first slot of `rows.stampSlots` that could not be stamped; the others get their new versions.
std::optional<int> Stamp(PgConnection& connection, const SaveRows& rows, const PgParam& host, CardVersions& written) {
    for (std::size_t i = 0; i < rows.stampSlots.size(); ++i) {
        try {
            const PgResult version = connection.Exec("SELECT uoo9kt.stamp_card($1, $2, $3, $4)",
                                                     {PgParam::Text(std::to_string(rows.stampSlots[i])),
                                                      PgParam::Text(std::to_string(rows.stampVersions[i])),
                                                      PgParam::Bytes(rows.stampSettings[i], kPgBytea), host});
            written[static_cast<std::size_t>(rows.stampSlots[i])] = std::stoll(std::string(version.Value(0, 0)));
        } catch (const ServerError& e) {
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
    std::optional<int> missed;
    if (!rows.updateSlots.empty()) {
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
        const PgResult deleted = connection.Exec(
            "DELETE FROM uoo9kt.cards c USING unnest($1::integer[], $2::bigint[]) AS i(slot, version) "
            "WHERE c.slot = i.slot AND c.version = i.version RETURNING c.slot::bigint",
            {PgParam::Text(IntArrayText(rows.deleteSlots)), PgParam::Text(IntArrayText(rows.deleteVersions))}, true);
        missed = Missed(rows.deleteSlots, deleted, written, true);
    }
    if (!missed) missed = Stamp(connection, rows, host, written);
    if (missed) return missed;
    if (templateChanged) {
        connection.Exec(
            "INSERT INTO uoo9kt.template (id, settings) VALUES (1, $1) "
            "ON CONFLICT (id) DO UPDATE SET settings = EXCLUDED.settings",
            {PgParam::Bytes(CardBytes(save.now.templ), kPgBytea)});
    }
    if (save.backup != nullptr) WriteBackupCopy(connection, *save.backup);
    InsertJournalEntries(connection, save.journal, save.host);
    transaction.Commit();
    return std::nullopt;
}

}  // namespace

std::optional<ServerConflict> SaveServerCards(PgConnection& connection, const ServerSave& save,
                                              CardVersions& versions) {
    const SaveRows rows = RowsOf(save);
    const bool templateChanged = !SameCard(save.now.templ, save.read.templ);
    if (rows.updateSlots.empty() && rows.insertSlots.empty() && rows.deleteSlots.empty() && rows.stampSlots.empty() &&
        !templateChanged && save.journal.empty() && save.backup == nullptr)
        return std::nullopt;
    CardVersions written = versions;
    // Who got there first is asked once the refused transaction is gone.
    if (const std::optional<int> missed = WriteSave(connection, save, rows, templateChanged, written))
        return ConflictAt(connection, save, *missed);
    versions = std::move(written);
    return std::nullopt;
}

std::optional<std::string> HoldCardForProgramming(PgConnection& connection, int slot, std::uint32_t code,
                                                  const std::string& host) {
    const std::vector<PgParam> key = {PgParam::Text(kProgramLockKey), PgParam::Text(std::to_string(slot))};
    // Every session may read another's application name, not its client's host.
    connection.Exec("SELECT set_config('application_name', $1, false)", {PgParam::Text(kProgramHolder + host)});
    if (connection.Exec("SELECT pg_try_advisory_lock($1::integer, $2::integer)", key).Value(0, 0) == "t")
        return std::nullopt;
    const PgResult holder = connection.Exec(
        "SELECT pg_get_userbyid(a.usesysid), a.application_name "
        "FROM pg_catalog.pg_locks l JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid "
        "WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 2 AND l.classid = $1::oid "
        "AND l.objid = $2::oid AND l.database = (SELECT oid FROM pg_catalog.pg_database "
        "WHERE datname = current_database())",
        key);
    std::string user = "?", where = "?";
    if (holder.Rows() > 0) {
        user = holder.Value(0, 0);
        const std::string_view application = holder.Value(0, 1);
        if (application.rfind(kProgramHolder, 0) == 0) where = application.substr(std::strlen(kProgramHolder));
    }
    return "Карточку " + std::to_string(code) + " программирует " + user + " (ПК " + where + "); прибор не записан";
}

std::string ServerConflictText(const ServerConflict& conflict) {
    std::tm local{};
    localtime_r(&conflict.at, &local);
    char time[8] = "";
    std::strftime(time, sizeof time, "%H:%M", &local);
    return "Карточку " + std::to_string(conflict.code) + " изменил " + conflict.user + " (ПК " + conflict.host +
           ") в " + time + "; ваши изменения не записаны";
}

void LoadServerCards(PgConnection& connection, CardTables& tables, CardVersions& versions) {
    tables.cards.fill(EmptyCard());
    tables.templ = EmptyCard();
    versions.assign(kCardSlots, 0);
    const PgResult cards = connection.Exec("SELECT slot, settings, version FROM uoo9kt.cards", {}, true);
    for (int row = 0; row < cards.Rows(); ++row) {
        const std::int64_t slot = IntFromBytes(cards.Value(row, 0));
        if (slot < 0 || slot >= kCardSlots) continue;
        tables.cards[static_cast<std::size_t>(slot)] = CardFromBytes(cards.Value(row, 1));
        versions[static_cast<std::size_t>(slot)] = IntFromBytes(cards.Value(row, 2));
    }
    const PgResult templ = connection.Exec("SELECT settings FROM uoo9kt.template WHERE id = 1", {}, true);
    if (templ.Rows() > 0) tables.templ = CardFromBytes(templ.Value(0, 0));
}

bool LoadServerBackup(PgConnection& connection, CardTables& backup) {
    PgTransaction transaction(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const PgResult templ = connection.Exec("SELECT settings FROM uoo9kt.backup_template WHERE id = 1", {}, true);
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
        if (AllZero(card)) continue;
        slots.emplace_back(BinaryInt4(slot));
        settings.emplace_back(CardBytes(card));
    }
    result.journalLines = static_cast<int>(journal.size());

    PgTransaction transaction(connection);
    RequireSchemaOwner(connection);
    // Another push waits here, then finds these cards.
    connection.Exec("LOCK TABLE uoo9kt.cards, uoo9kt.template IN EXCLUSIVE MODE");
    const PgResult held = connection.Exec("SELECT count(*) FROM uoo9kt.cards");
    const std::string count(held.Value(0, 0));
    if (count != "0" && !replace) {
        throw ServerError{{},
                          "На сервере уже есть карточки (записей: " + count +
                              "); заменить их файлом: server push FILE --replace"};
    }
    connection.Exec("DELETE FROM uoo9kt.cards");
    connection.Exec("DELETE FROM uoo9kt.template");
    connection.Exec("INSERT INTO uoo9kt.cards (slot, settings) SELECT * FROM unnest($1::integer[], $2::bytea[])",
                    {BinaryArray(kPgInt4Array, kPgInt4, slots), BinaryArray(kPgByteaArray, kPgBytea, settings)});
    connection.Exec("INSERT INTO uoo9kt.template (id, settings) VALUES (1, $1)",
                    {PgParam::Bytes(CardBytes(tables->templ), kPgBytea)});
    InsertPushedJournal(connection, journal);
    transaction.Commit();
    return result;
}
