#include "db/server/server_database.h"

#include "db/history/history_file.h"
#include "db/platform/file_system.h"
#include "db/server/pg_connection.h"
#include "db/server/server_cards.h"
#include "db/server/server_journal.h"
#include "db/server/server_schema.h"
#include "db/storage/card_file.h"

namespace fs = std::filesystem;

namespace {

void WriteJournalCopy(const fs::path& journal, const std::string& text) {
    if (text.empty()) return;
    if (!WriteFileSafely(journal, {{text.data(), text.size()}}))
        throw ServerError{{}, std::string(kDiskWriteError) + ": " + journal.string()};
}

}  // namespace

// The folder's own names: the journal beside a database file that is never written.
ServerCardDatabase::ServerCardDatabase(ScratchFolder folder)
    : CardDatabase(folder.path() / kDatabaseFileName, folder.path() / kLegacyDatabaseFileName),
      folder_(std::move(folder)) {}

std::unique_ptr<ServerCardDatabase> ServerCardDatabase::Read(PgConnection& connection, const std::string& conninfo) {
    std::unique_ptr<ServerCardDatabase> db(new ServerCardDatabase(ScratchFolder()));
    PgTransaction transaction(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    RequireServerSchema(connection, conninfo);
    LoadServerCards(connection, *db);
    const JournalTexts journal = ReadServerJournal(connection);
    transaction.Commit();
    const fs::path file = db->HistoryPath();
    WriteJournalCopy(file, journal.current);
    fs::path older = file;
    older += ".1";
    WriteJournalCopy(older, journal.older);
    return db;
}
