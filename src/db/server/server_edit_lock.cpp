/*
 * Marks cards as being edited with two things that must agree: a session advisory lock, which
 * decides, and a row in uoo9kt.editing, which tells others who holds it. Taking a card gets the
 * lock first and then writes the row; releasing deletes the row and then unlocks. Listing the
 * holders joins rows to live locks, so a row left by an ended session is not reported.
 */
#include "db/server/server_edit_lock.h"

#include "db/platform/local_system.h"
#include "db/server/pg_connection.h"

namespace {

// Advisory lock key of a card being edited: (kEditLockKey, slot).
constexpr const char* kEditLockKey = "428011003";

std::vector<PgParam> Key(int slot) { return {PgParam::Text(kEditLockKey), PgParam::Text(std::to_string(slot))}; }

std::string SlotArrayText(const std::vector<int>& slots) {
    std::string text = "{";
    // The size test leaves out the comma before the first slot: 3 and 7 give "{3,7}", and an empty
    // list gives "{}".
    for (const int slot : slots) text += (text.size() > 1 ? "," : "") + std::to_string(slot);
    return text + "}";
}

}  // namespace

std::optional<EditHolder> TakeEditLock(PgConnection& connection, int slot, const std::string& host) {
    // The try form returns at once instead of waiting for the other session. Session locks are
    // counted, so a slot taken twice here needs two releases.
    if (connection.Exec("SELECT pg_try_advisory_lock($1::integer, $2::integer)", Key(slot)).Value(0, 0) != "t") {
        const EditHolders holders = OtherEditHolders(connection, std::vector<int>{slot});
        // A holder gone between the two statements leaves no name: the card is held all the same.
        return holders.empty() ? EditHolder{"?", "?", 0} : holders.begin()->second;
    }
    // The pid 0 and empty name are placeholders that the editing_stamp trigger replaces. It also
    // runs on the conflict branch, so a leftover row gets this session's pid, name and time
    // although the statement sets only the host.
    try {
        // A row left by a session that ended is this one's now.
        connection.Exec(
            "INSERT INTO uoo9kt.editing (slot, pid, username, host, since) "
            "VALUES ($1, 0, '', $2, now()) ON CONFLICT (slot) DO UPDATE SET host = EXCLUDED.host",
            {PgParam::Text(std::to_string(slot)), host.empty() ? PgParam::Null() : PgParam::Text(host)});
    } catch (const ServerError&) {
        // Without this the lock would outlive the failed call and keep others out of the card.
        ReleaseEditLock(connection, slot);
        throw;
    }
    return std::nullopt;
}

void ReleaseEditLock(PgConnection& connection, int slot) {
    // The end of the session has already freed the lock.
    if (connection.Lost()) return;
    try {
        connection.Exec("DELETE FROM uoo9kt.editing WHERE slot = $1 AND pid = pg_backend_pid()",
                        {PgParam::Text(std::to_string(slot))});
    } catch (const ServerError&) {
        // A role without the right to delete took no row either.
    }
    std::vector<PgParam> key = Key(slot);
    // Reading pg_locks first means the unlock is called only for a lock this session holds;
    // PostgreSQL warns about unlocking one that is not held. An objsubid of 2 marks locks taken
    // with two integer keys.
    connection.Exec(
        "SELECT pg_advisory_unlock($1::integer, $2::integer) FROM pg_catalog.pg_locks "
        "WHERE locktype = 'advisory' AND pid = pg_backend_pid() AND objsubid = 2 AND classid = $1::oid "
        "AND objid = $2::oid",
        key);
}

EditHolders OtherEditHolders(PgConnection& connection, const std::optional<std::vector<int>>& slots) {
    // Advisory locks belong to one database, hence the test on l.database. Absent `slots` become
    // NULL and select every slot, while an empty list matches none.
    const PgResult rows = connection.Exec(
        "SELECT e.slot, e.username, coalesce(e.host, ''), floor(extract(epoch FROM e.since))::bigint "
        "FROM uoo9kt.editing e JOIN pg_catalog.pg_locks l ON l.pid = e.pid AND l.locktype = 'advisory' "
        "AND l.granted AND l.objsubid = 2 AND l.classid = $1::oid AND l.objid = e.slot::oid "
        "AND l.database = (SELECT oid FROM pg_catalog.pg_database WHERE datname = current_database()) "
        "WHERE e.pid <> pg_backend_pid() AND ($2::integer[] IS NULL OR e.slot = ANY ($2::integer[]))",
        {PgParam::Text(kEditLockKey), slots ? PgParam::Text(SlotArrayText(*slots)) : PgParam::Null()});
    EditHolders holders;
    for (int row = 0; row < rows.Rows(); ++row) {
        holders[std::stoi(std::string(rows.Value(row, 0)))] = {std::string(rows.Value(row, 1)),
                                                               std::string(rows.Value(row, 2)),
                                                               static_cast<std::time_t>(
                                                                   std::stoll(std::string(rows.Value(row, 3))))};
    }
    return holders;
}

std::string LocalClockText(std::time_t at) {
    // Eight bytes hold "HH:MM" and its terminator; the "?" remains when the time cannot be
    // converted.
    char time[8] = "?";
    if (const std::optional<LocalTime> local = LocalTimeOf(at))
        std::strftime(time, sizeof time, "%H:%M", &local->parts);
    return time;
}

std::string EditingText(std::uint32_t code, const EditHolder& holder) {
    return "Карточку " + std::to_string(code) + " редактирует " + holder.user + " (ПК " + holder.host + ") с " +
           LocalClockText(holder.since);
}
