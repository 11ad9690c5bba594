#include "db/server/server_database.h"

#include "db/history/history_file.h"
#include "db/history/history_stamp.h"
#include "db/platform/file_system.h"
#include "db/platform/local_system.h"
#include "db/server/pg_connection.h"
#include "db/server/server_journal.h"
#include "db/server/server_program_hold.h"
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
ServerCardDatabase::ServerCardDatabase(ScratchFolder folder, std::unique_ptr<PgConnection> connection)
    : CardDatabase(folder.path() / kDatabaseFileName, folder.path() / kLegacyDatabaseFileName),
      folder_(std::move(folder)),
      connection_(std::move(connection)),
      read_(std::make_unique<CardTables>()) {}

ServerCardDatabase::~ServerCardDatabase() = default;

std::unique_ptr<ServerCardDatabase> ServerCardDatabase::Read(std::unique_ptr<PgConnection> connection,
                                                             const std::string& conninfo) {
    std::unique_ptr<ServerCardDatabase> db(new ServerCardDatabase(ScratchFolder(), std::move(connection)));
    PgConnection& server = *db->connection_;
    PgTransaction transaction(server, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    RequireServerSchema(server, conninfo);
    LoadServerCards(server, *db, db->versions_);
    const JournalTexts journal = ReadServerJournal(server);
    db->user_ = server.Exec("SELECT session_user").Value(0, 0);
    transaction.Commit();
    *db->read_ = *db;
    const fs::path file = db->HistoryPath();
    WriteJournalCopy(file, journal.current);
    fs::path older = file;
    older += ".1";
    WriteJournalCopy(older, journal.older);
    return db;
}

void ServerCardDatabase::KeepBackup(const CardTables& current, const ErrorReport&) {
    backup_ = std::make_unique<CardTables>(current);
}

ImportOutcome ServerCardDatabase::ImportBackup(const ErrorReport& report, const BeforeWriting& beforeWriting) {
    auto backup = std::make_unique<CardTables>();
    if (!LoadServerBackup(*connection_, *backup)) {
        throw ServerError{{}, "На сервере нет резервной копии карточек: импорта, слияния или apply ещё не было"};
    }
    if (beforeWriting) beforeWriting();
    const auto before = std::make_unique<CardTable>(cards);
    KeepBackup(*this, report);
    static_cast<CardTables&>(*this) = *backup;
    // The backup is no file the operator could find: the entries name none.
    NoteTableChanges(HistoryAction::Import, *before, {});
    return ImportOutcome::Imported;
}

bool ServerCardDatabase::Store(const ErrorReport& report) {
    const ServerSave save{*read_, *this, versions_, NotedLines(), backup_.get(), HostName(), &stamped_};
    std::optional<ServerConflict> conflict;
    try {
        conflict = SaveServerCards(*connection_, save, versions_);
    } catch (const ServerError& e) {
        if (report) report(kErrorCaption, e.text);
        return false;
    }
    if (conflict) {
        if (report) report(kErrorCaption, ServerConflictText(*conflict));
        return false;
    }
    *read_ = *this;
    backup_.reset();
    stamped_.clear();
    ForgetNotedLines();
    return true;
}

std::optional<std::string> ServerCardDatabase::HoldForProgramming(int slot) {
    return HoldCardForProgramming(*connection_, slot, cards[static_cast<std::size_t>(slot)].KodUoo, HostName());
}

bool ServerCardDatabase::AppendJournal(const std::string& lines) {
    try {
        InsertJournalEntries(*connection_, lines, HostName());
    } catch (const ServerError&) {
        return false;
    }
    return true;
}

HistoryStamp ServerCardDatabase::Stamp() const {
    HistoryStamp stamp = CurrentHistoryStamp();
    stamp.user = user_;
    return stamp;
}
