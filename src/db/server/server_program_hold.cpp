#include "db/server/server_program_hold.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "db/server/pg_connection.h"

namespace {

// Advisory lock key of a card being programmed: (kProgramLockKey, slot).
constexpr const char* kProgramLockKey = "428011002";
// The application name of a session programming a card, before its host's name.
constexpr const char* kProgramHolder = "uoo9kt-cli@";

}  // namespace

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
