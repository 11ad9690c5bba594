// The change journal on a server: a table whose entries are the journal
// file's lines, byte for byte. A file's journal (and its older copy) goes in
// with `server push`; a command reads the table back as the two files.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class PgConnection;

struct JournalLine {
    std::string entry;   // the line without its line feed
    bool older = false;  // from the journal's older copy
    // What the line says of itself, for the table's columns; nothing for a damaged line.
    std::optional<int> slot;
    std::optional<std::string> user;
    std::optional<std::string> host;
};

// The lines of the journal beside the database file `database` (HistoryFileOf)
// and of its older copy, the older copy first: the order they were written.
// A missing journal has none.
std::vector<JournalLine> JournalLinesBeside(const std::filesystem::path& database);

// Adds `lines` as pushed entries, in their order, in one statement.
void InsertPushedJournal(PgConnection& connection, const std::vector<JournalLine>& lines);

// Adds the journal lines `lines` (whole lines, each ending in a line feed) as
// this client's entries, written from `host`; the server names their user
// and time.
void InsertJournalEntries(PgConnection& connection, const std::string& lines, const std::string& host);

// An entry a client added, as the server recorded it: its line with the
// time, user and host of its row (the server's clock and the role it
// authenticated), whatever the client wrote into the line. A line that is no
// JSON object stays as it is, for the readers to count as damaged.
std::string WithServerStamp(const std::string& entry, std::time_t at, const std::string& user,
                            const std::optional<std::string>& host);

// The journal's text and its older copy's, as the files would hold them; a
// pushed entry as its file had it, any other with the server's stamp.
// Only the entries after the one numbered `afterId` when it is given, as a
// window that read the others asks; `lastId` the last entry's number.
struct JournalTexts {
    std::string current;
    std::string older;
    std::int64_t lastId = 0;
};
JournalTexts ReadServerJournal(PgConnection& connection, std::int64_t afterId = 0);
