/*
 * Stores stamps as JSON lines in a local file and later replays them to the server they name.
 * ReadAll serves both readers and returns each stamp with the text of its line, so
 * SendPendingStamps can rewrite the file from the lines it did not send. Each replay is a separate
 * transaction in Send, which locks the card's row, stamps it and adds the journal entry. The file
 * is rewritten only after those transactions, so a stamp stays on disk until the server has it.
 */
#include "db/server/server_pending_stamps.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "db/history/history_entry.h"
#include "db/platform/file_system.h"
#include "db/server/pg_connection.h"
#include "db/server/server_card_bytes.h"
#include "db/server/server_journal.h"
#include "db/storage/card_file.h"
#include "db/storage/data_folder.h"

namespace fs = std::filesystem;

namespace {

// The keys must match the ones ReadAll asks for, since a line lacking one of them is skipped
// there. JSON escapes line feeds inside strings, so even an entry containing one stays on a single
// line of the file, which the getline loop relies on.
std::string Line(const PendingStamp& stamp) {
    HistoryJson line;
    line["server"] = stamp.server;
    line["slot"] = stamp.slot;
    line["code"] = stamp.code;
    line["prog_date"] = stamp.progDate;
    line["prog_id"] = stamp.progId;
    line["prev_prog_id"] = stamp.prevProgId;
    line["entry"] = stamp.entry;
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::vector<std::pair<PendingStamp, std::string>> ReadAll(const fs::path& file) {
    std::vector<std::pair<PendingStamp, std::string>> stamps;
    // A missing file is the normal case of nothing pending and gives an empty list.
    if (KindOfFile(file) != FileKind::Regular) return stamps;
    std::ifstream in(file, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        const HistoryJson line = HistoryJson::parse(text, nullptr, false);
        if (line.is_discarded() || !line.is_object()) continue;
        // A missing key or a value of the wrong type throws from at() or get(); catching it inside
        // the loop loses that one line and not the ones after it.
        try {
            PendingStamp stamp{line.at("server").get<std::string>(),    line.at("slot").get<int>(),
                               line.at("code").get<std::uint32_t>(),    line.at("prog_date").get<double>(),
                               line.at("prog_id").get<std::uint16_t>(), line.at("prev_prog_id").get<std::uint16_t>(),
                               line.at("entry").get<std::string>()};
            stamps.emplace_back(std::move(stamp), text + "\n");
        } catch (const nlohmann::json::exception&) {
            continue;
        }
    }
    return stamps;
}

// One stamp and its entry in one transaction, over the card as it is now.
void Send(PgConnection& connection, const PendingStamp& stamp, const std::string& host) {
    PgTransaction transaction(connection);
    // FOR UPDATE locks the row until the transaction ends, so the version read here is still
    // current when stamp_card receives it, and no other client can change the card between the
    // read and the stamp.
    const PgResult row = connection.Exec("SELECT settings, version FROM uoo9kt.cards WHERE slot = $1 FOR UPDATE",
                                         {PgParam::Text(std::to_string(stamp.slot))}, true);
    if (row.Rows() > 0) {
        SettingsEntry_v20 card = CardFromBytes(row.Value(0, 0));
        card.ProgDate = stamp.progDate;
        card.ProgID = stamp.progId;
        card.PrevProgID = stamp.prevProgId;
        connection.Exec("SELECT uoo9kt.stamp_card($1, $2, $3, $4)",
                        {PgParam::Text(std::to_string(stamp.slot)),
                         PgParam::Text(std::to_string(IntFromBytes(row.Value(0, 1)))),
                         PgParam::Bytes(CardBytes(card), kPgBytea),
                         host.empty() ? PgParam::Null() : PgParam::Text(host)});
    }
    InsertJournalEntries(connection, stamp.entry + "\n", host);
    transaction.Commit();
}

}  // namespace

fs::path PendingStampsPath() { return UserDataFolder() / "pending-stamps"; }

bool KeepPendingStamps(const fs::path& file, const std::vector<PendingStamp>& stamps) {
    std::string lines;
    for (const PendingStamp& stamp : stamps) lines += Line(stamp);
    // A folder that cannot be created is reported like a failed append, as false, so the caller
    // has one result to check.
    try {
        MakeDataFolder(file.parent_path());
    } catch (const fs::filesystem_error&) {
        return false;
    }
    return AppendToFile(file, lines);
}

std::vector<PendingStamp> PendingStampsOf(const fs::path& file, const std::string& server) {
    std::vector<PendingStamp> found;
    for (auto& [stamp, line] : ReadAll(file))
        if (stamp.server == server) found.push_back(std::move(stamp));
    return found;
}

std::vector<std::uint32_t> SendPendingStamps(PgConnection& connection, const fs::path& file, const std::string& host) {
    std::vector<std::pair<PendingStamp, std::string>> stamps = ReadAll(file);
    const std::string server = connection.ServerName();
    std::vector<std::uint32_t> sent;
    std::string kept;
    std::optional<ServerError> failure;
    for (const auto& [stamp, line] : stamps) {
        // After the first failure the remaining stamps are kept without being tried. With three
        // stamps for this server and the second failing, the first is in `sent`, the second and
        // third are in `kept`, and the file is rewritten with those two lines before the error is
        // thrown.
        if (stamp.server != server || failure) {
            kept += line;
            continue;
        }
        try {
            Send(connection, stamp, host);
            sent.push_back(stamp.code);
        } catch (const ServerError& e) {
            // Held back and not thrown at once: stamps already committed must leave the file
            // first, or the next run would send them again.
            failure = e;
            kept += line;
        }
    }
    // Sent twice would be one journal entry too many: the file must let them go.
    if (!sent.empty() && !WriteFileSafely(file, {{kept.data(), kept.size()}}))
        throw ServerError{{}, std::string(kDiskWriteError) + ": " + file.string()};
    if (failure) throw *failure;
    return sent;
}
