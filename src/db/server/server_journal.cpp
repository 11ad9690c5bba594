/*
 * Cuts journal text into lines for the table uoo9kt.journal and glues the table's rows back into
 * text. Both inserts get their lines from AddLines and send them as parallel arrays in a single
 * statement that keeps their order. ReadServerJournal walks the rows by id and sorts them into two
 * texts: pushed rows are copied as stored, while the others first pass through WithServerStamp.
 */
#include "db/server/server_journal.h"

#include <fstream>
#include <iterator>

#include "db/history/change_history.h"
#include "db/history/history_entry.h"
#include "db/history/history_file.h"
#include "db/history/history_stamp.h"
#include "db/platform/file_system.h"
#include "db/server/pg_connection.h"

namespace fs = std::filesystem;

namespace {

// A journal file's text; none for a missing one, or one the readers would not read either.
std::string JournalText(const fs::path& journal) {
    const std::optional<fs::path> target = WriteTarget(journal);
    if (!target || KindOfFile(*target) != FileKind::Regular) return {};
    std::ifstream in(*target, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Cuts at line feeds only, so a carriage return stays in its entry and an empty line becomes an
// empty entry. "a\n\nb" gives "a", "" and "b"; a final line feed adds nothing, because `start`
// then equals the size and the loop ends.
void AddLines(const std::string& text, bool older, std::vector<JournalLine>& lines) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        JournalLine line{text.substr(start, end - start), older, std::nullopt, std::nullopt, std::nullopt};
        // A line that does not parse is still added with its bytes intact; only its slot, user and
        // host stay unset.
        if (const std::optional<HistoryEntry> entry = ParseHistoryLine(line.entry)) {
            line.slot = entry->slot;
            line.user = entry->stamp.user;
            line.host = entry->stamp.host;
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
}

}  // namespace

std::vector<JournalLine> JournalLinesBeside(const fs::path& database) {
    const fs::path journal = HistoryFileOf(database);
    fs::path older = journal;
    older += ".1";
    std::vector<JournalLine> lines;
    // The older copy must go first: InsertPushedJournal inserts in vector order.
    AddLines(JournalText(older), true, lines);
    AddLines(JournalText(journal), false, lines);
    return lines;
}

void InsertPushedJournal(PgConnection& connection, const std::vector<JournalLine>& lines) {
    if (lines.empty()) return;
    // Element i of all five arrays describes line i. Every pass must add to each of them, with
    // nullopt for a missing value, or unnest would pair one line's entry with another line's slot
    // or user.
    std::vector<std::optional<std::string>> entries, older, slots, users, hosts;
    for (const JournalLine& line : lines) {
        entries.emplace_back(line.entry);
        older.emplace_back(BinaryBool(line.older));
        slots.push_back(line.slot ? std::optional<std::string>(BinaryInt4(*line.slot)) : std::nullopt);
        users.push_back(line.user);
        hosts.push_back(line.host);
    }
    // The ordinality `n` carries the array position into the ORDER BY, so rows are inserted in
    // line order. Entries travel as bytea, which lets a damaged line with invalid text through
    // unchanged.
    connection.Exec(
        "INSERT INTO uoo9kt.journal (entry, older, slot, username, host, pushed) "
        "SELECT e, o, s, u, h, true FROM unnest($1::bytea[], $2::boolean[], $3::integer[], $4::text[], $5::text[]) "
        "WITH ORDINALITY AS l(e, o, s, u, h, n) ORDER BY n",
        {BinaryArray(kPgByteaArray, kPgBytea, entries), BinaryArray(kPgBoolArray, kPgBool, older),
         BinaryArray(kPgInt4Array, kPgInt4, slots), BinaryArray(kPgTextArray, kPgText, users),
         BinaryArray(kPgTextArray, kPgText, hosts)});
}

void InsertJournalEntries(PgConnection& connection, const std::string& lines, const std::string& host) {
    std::vector<JournalLine> parsed;
    AddLines(lines, false, parsed);
    if (parsed.empty()) return;
    std::vector<std::optional<std::string>> entries, slots;
    for (const JournalLine& line : parsed) {
        entries.emplace_back(line.entry);
        slots.push_back(line.slot ? std::optional<std::string>(BinaryInt4(*line.slot)) : std::nullopt);
    }
    // User and time are not sent, even when the line names them, so the table fills them in
    // itself. An empty host is stored as NULL, which WithServerStamp later receives as nullopt.
    connection.Exec(
        "INSERT INTO uoo9kt.journal (entry, slot, host) "
        "SELECT e, s, $3 FROM unnest($1::bytea[], $2::integer[]) WITH ORDINALITY AS l(e, s, n) ORDER BY n",
        {BinaryArray(kPgByteaArray, kPgBytea, entries), BinaryArray(kPgInt4Array, kPgInt4, slots),
         host.empty() ? PgParam::Null() : PgParam::Text(host)});
}

std::string WithServerStamp(const std::string& entry, std::time_t at, const std::string& user,
                            const std::optional<std::string>& host) {
    // With exceptions turned off, bad JSON comes back as a discarded value instead of throwing.
    HistoryJson line = HistoryJson::parse(entry, nullptr, false);
    if (line.is_discarded() || !line.is_object()) return entry;
    line["time"] = LocalTimeWithOffset(at);
    line["user"] = user;
    // When the row has no host, whatever host the line itself names is left in place.
    if (host) line["host"] = *host;
    // As the journal's writer prints its values, so an entry the client wrote honestly reads the same.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

JournalTexts ReadServerJournal(PgConnection& connection, std::int64_t afterId) {
    // Flags and numbers are cast to text so they can be compared and parsed as strings below: a
    // true `older` arrives as "1". The entry itself is taken as raw bytes.
    const PgResult rows = connection.Exec(
        "SELECT entry, older::int::text, pushed::int::text, username, host, extract(epoch FROM at)::bigint::text, "
        "id::text FROM uoo9kt.journal WHERE id > $1 ORDER BY id",
        {PgParam::Text(std::to_string(afterId))}, true);
    JournalTexts texts;
    // With no new rows the caller gets its own `afterId` back and can ask from there again.
    // Otherwise the ascending order makes the last row's id the greatest.
    texts.lastId = afterId;
    for (int row = 0; row < rows.Rows(); ++row) {
        texts.lastId = std::stoll(std::string(rows.Value(row, 6)));
        std::string& text = rows.Value(row, 1) == "1" ? texts.older : texts.current;
        const std::string entry(rows.Value(row, 0));
        if (rows.Value(row, 2) == "1") {
            text.append(entry);
        } else {
            const std::optional<std::string> host =
                rows.IsNull(row, 4) ? std::nullopt : std::optional<std::string>(rows.Value(row, 4));
            text.append(WithServerStamp(entry, static_cast<std::time_t>(std::stoll(std::string(rows.Value(row, 5)))),
                                        std::string(rows.Value(row, 3)), host));
        }
        text.append(1, '\n');
    }
    return texts;
}
