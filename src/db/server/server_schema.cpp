/*
 * Builds the card schema on a PostgreSQL server and checks its version. The version is a row of
 * uoo9kt.meta and doubles as the index of the first step still to run, so 0 means starting from
 * nothing. InitServerSchema locks, reads that version, runs the remaining steps and stores the new
 * version in one transaction. RequireServerSchema changes nothing: it turns a mismatch into text
 * for the operator.
 */
#include "db/server/server_schema.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "db/card/card.h"
#include "db/server/pg_connection.h"
#include "db/server/schema_v1_sql.h"
#include "db/server/schema_v2_sql.h"

namespace {

// The programming stamp is one run of bytes: date, ID, previous ID.
static_assert(offsetof(SettingsEntry_v20, ProgID) == offsetof(SettingsEntry_v20, ProgDate) + sizeof(double));
static_assert(offsetof(SettingsEntry_v20, PrevProgID) == offsetof(SettingsEntry_v20, ProgID) + sizeof(std::uint16_t));
// One-based positions, both ends included: were ProgDate at offset 100, the run would be bytes 100
// to 111, giving 101 and 112.
constexpr std::size_t kStampFrom = offsetof(SettingsEntry_v20, ProgDate) + 1;
constexpr std::size_t kStampTo = offsetof(SettingsEntry_v20, PrevProgID) + sizeof(std::uint16_t);

// Advisory lock key of `server init` (two inits of one database wait for each other).
constexpr std::string_view kInitLockKey = "4280111001";

void ReplaceAll(std::string& text, std::string_view from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement is not scanned again. An empty
    // `from` would match at every position and the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::vector<std::string> ServerSchemaSteps() {
    std::string v1 = kSchemaV1Sql;
    ReplaceAll(v1, "{{CARD_SIZE}}", std::to_string(kCardSize));
    ReplaceAll(v1, "{{STAMP_FROM}}", std::to_string(kStampFrom));
    ReplaceAll(v1, "{{STAMP_TO}}", std::to_string(kStampTo));
    // InitServerSchema indexes this list by version, so it needs kServerSchemaVersion entries in
    // upgrade order.
    return {v1, kSchemaV2Sql};
}

namespace {

// Roles belong to the whole cluster: another database's init may have made
// them, or be making them now.
constexpr const char* kCreateRoles = R"sql(
DO $$
DECLARE
    role_name text;
BEGIN
    FOREACH role_name IN ARRAY ARRAY['uoo9kt_operator', 'uoo9kt_installer'] LOOP
        BEGIN
            IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = role_name) THEN
                EXECUTE format('CREATE ROLE %I NOLOGIN', role_name);
            END IF;
        EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
        END;
    END LOOP;
END
$$;
)sql";

std::string TooNewText(int version) {
    return "Схема базы на сервере (версия " + std::to_string(version) + ") новее этой программы (версия " +
           std::to_string(kServerSchemaVersion) + ")";
}

std::string ShellWord(const std::string& word) {
    // An empty word must still be quoted, or it would vanish from the command line. In the quoted
    // form it's becomes 'it'\''s'.
    if (!word.empty() && word.find_first_of(" \t\n'\"\\$`&;|<>()*?") == std::string::npos) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

int ServerSchemaVersion(PgConnection& connection) {
    // Asks the catalog first: selecting from a missing table is an error, and inside
    // InitServerSchema's transaction that error would make PostgreSQL refuse the statements after
    // it.
    const PgResult found = connection.Exec(
        "SELECT EXISTS (SELECT FROM pg_catalog.pg_tables WHERE schemaname = 'uoo9kt' AND tablename = 'meta')");
    if (found.Value(0, 0) != "t") return 0;
    const PgResult version =
        connection.Exec("SELECT value FROM uoo9kt.meta WHERE key = $1", {PgParam::Text("schema_version")});
    if (version.Rows() == 0) return 0;
    try {
        return std::stoi(std::string(version.Value(0, 0)));
    } catch (const std::exception&) {
        throw ServerError{{}, "Версия схемы базы на сервере не читается: " + std::string(version.Value(0, 0))};
    }
}

int InitServerSchema(PgConnection& connection) {
    PgTransaction transaction(connection);
    // Taken before the version is read, so a second init that waited here sees what the first one
    // committed. The lock ends with the transaction.
    connection.Exec("SELECT pg_advisory_xact_lock($1::bigint)", {PgParam::Text(std::string(kInitLockKey))});
    const int found = ServerSchemaVersion(connection);
    if (found > kServerSchemaVersion) throw ServerError{{}, TooNewText(found)};
    connection.ExecScript(kCreateRoles);
    const std::vector<std::string> steps = ServerSchemaSteps();
    // Found 0 runs steps 0 and 1, found 1 runs step 1, found 2 runs none.
    for (int version = found; version < kServerSchemaVersion; ++version)
        connection.ExecScript(steps[static_cast<std::size_t>(version)]);
    connection.Exec(
        "INSERT INTO uoo9kt.meta (key, value) VALUES ('schema_version', $1) "
        "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value",
        {PgParam::Text(std::to_string(kServerSchemaVersion))});
    transaction.Commit();
    return found;
}

void RequireServerSchema(PgConnection& connection, const std::string& conninfo) {
    const int version = ServerSchemaVersion(connection);
    // Tested before the "older" case, which 0 would also satisfy.
    if (version == 0) {
        throw ServerError{{},
                          "На сервере нет базы карточек: выполните uoo9kt-cli --server " + ShellWord(conninfo) +
                              " server init"};
    }
    if (version > kServerSchemaVersion) throw ServerError{{}, TooNewText(version)};
    if (version < kServerSchemaVersion) {
        throw ServerError{{},
                          "Схема базы на сервере (версия " + std::to_string(version) +
                              ") старше этой программы: выполните uoo9kt-cli --server " + ShellWord(conninfo) +
                              " server init"};
    }
}
