/*
 * Keeps three views of the cards in step: the working tables inherited from CardDatabase, read_
 * with the cards as the server last had them, and versions_ with each row's version. Read fills
 * them from one snapshot and writes the journal to scratch files; the refresh methods later bring
 * in other clients' cards without overwriting unsaved ones. Store passes the views and the noted
 * journal lines to SaveServerCards, and read_ takes over the working tables only after success. If
 * the connection is lost during a save, programming stamps move to a local file, to be sent later.
 */
#include "db/server/server_database.h"

#include "db/history/change_history.h"
#include "db/history/history_file.h"
#include "db/history/history_stamp.h"
#include "db/platform/file_system.h"
#include "db/platform/local_system.h"
#include "db/server/pg_connection.h"
#include "db/server/server_card_bytes.h"
#include "db/server/server_journal.h"
#include "db/server/server_pending_stamps.h"
#include "db/server/server_program_hold.h"
#include "db/server/server_schema.h"
#include "db/storage/card_file.h"

namespace fs = std::filesystem;

namespace {

// The journal lines of `noted` that `keep` keeps, given each line's entry
// (nothing for a line that does not read) and its text without the line feed.
template <typename Keep>
std::string KeptLines(const std::string& noted, Keep&& keep) {
    // Each line is kept with its line feed, while `keep` sees it without. For "a\nb" the first
    // pass takes "a\n" and passes "a"; the second finds no line feed and takes "b" up to the end
    // of the text.
    std::string kept;
    for (std::size_t start = 0; start < noted.size();) {
        std::size_t end = noted.find('\n', start);
        end = end == std::string::npos ? noted.size() : end + 1;
        const std::string line = noted.substr(start, end - start);
        start = end;
        const std::string text = line.substr(0, line.find('\n'));
        if (keep(ParseHistoryLine(text), text)) kept += line;
    }
    return kept;
}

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
                                                             const std::string& conninfo, bool sendPending) {
    std::unique_ptr<ServerCardDatabase> db(new ServerCardDatabase(ScratchFolder(), std::move(connection)));
    PgConnection& server = *db->connection_;
    // Sending writes to the server, so it cannot run inside the read-only transaction below and
    // needs its own schema check first. Done before the snapshot, it also lets the snapshot show
    // the cards with the stamps just sent.
    if (sendPending) {
        RequireServerSchema(server, conninfo);
        db->sentPending_ = db->SendPendingStamps();
    }
    PgTransaction transaction(server, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    RequireServerSchema(server, conninfo);
    LoadServerCards(server, *db, db->versions_);
    const JournalTexts journal = ReadServerJournal(server);
    db->journalId_ = journal.lastId;
    db->editors_ = OtherEditHolders(server);
    db->user_ = server.Exec("SELECT session_user").Value(0, 0);
    transaction.Commit();
    *db->read_ = *db;
    db->ReadPending();
    const fs::path file = db->HistoryPath();
    // The newer lines go to the journal's own path and the older ones beside it under the suffix
    // ".1". An empty text creates no file.
    WriteJournalCopy(file, journal.current);
    fs::path older = file;
    older += ".1";
    WriteJournalCopy(older, journal.older);
    return db;
}

void ServerCardDatabase::KeepBackup(const CardTables& current, const ErrorReport&) {
    // Nothing reaches the server yet: the copy waits in backup_ until Store passes it on, and a
    // second call before that replaces it.
    backup_ = std::make_unique<CardTables>(current);
}

ImportOutcome ServerCardDatabase::ImportBackup(const ErrorReport& report, const BeforeWriting& beforeWriting) {
    auto backup = std::make_unique<CardTables>();
    if (!LoadServerBackup(*connection_, *backup)) {
        throw ServerError{{}, "На сервере нет резервной копии карточек: импорта, слияния или apply ещё не было"};
    }
    // Called only once the backup has been loaded, so a server without one throws before the
    // caller's step runs.
    if (beforeWriting) beforeWriting();
    const auto before = std::make_unique<CardTable>(cards);
    // This must come before the assignment below, which overwrites the very cards being kept.
    KeepBackup(*this, report);
    // The cast assigns the card tables alone. read_ and versions_ still describe the server, so
    // the next Store can tell which cards the import changed.
    static_cast<CardTables&>(*this) = *backup;
    // The backup is no file the operator could find: the entries name none.
    NoteTableChanges(HistoryAction::Import, *before, {});
    return ImportOutcome::Imported;
}

// On failure the noted lines, backup_ and read_ stay, so a later call can try the same changes
// again; only stamps put aside leave the save.
bool ServerCardDatabase::Store(const ErrorReport& report) {
    conflictSlot_.reset();
    const ServerSave save{*read_, *this, versions_, NotedLines(), backup_.get(), HostName(), &stamped_};
    std::optional<ServerConflict> conflict;
    try {
        if (connection_->Lost()) connection_->Reset();
        conflict = SaveServerCards(*connection_, save, versions_);
    } catch (const ServerError& e) {
        if (report) report(kErrorCaption, e.text);
        // Only a lost connection sends the stamps to the local file. After an error on a live
        // connection, or a conflict, they stay in stamped_ for the next save.
        if (connection_->Lost() && !stamped_.empty()) KeepStampsAside(report);
        return false;
    }
    if (conflict) {
        conflictSlot_ = conflict->slot;
        if (report) report(kErrorCaption, ServerConflictText(*conflict));
        return false;
    }
    *read_ = *this;
    // What went with this save is cleared; otherwise the next one would send the same backup,
    // stamps and journal lines again.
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
    // The local stamp's user is replaced by the session_user read with the snapshot.
    stamp.user = user_;
    return stamp;
}

std::optional<std::string> ServerCardDatabase::HoldForEditing(int slot) {
    try {
        if (connection_->Lost()) connection_->Reset();
        if (const std::optional<EditHolder> holder = TakeEditLock(*connection_, slot, HostName())) {
            // Remembered at once, so EditedBy names the holder without waiting for RefreshEditors.
            editors_[slot] = *holder;
            return EditingText(cards[static_cast<std::size_t>(slot)].KodUoo, *holder);
        }
    } catch (const ServerError& e) {
        return e.text;
    }
    // The lock is ours now, so an older entry naming another editor no longer holds.
    editors_.erase(slot);
    return std::nullopt;
}

void ServerCardDatabase::ReleaseEditing(int slot) {
    try {
        ReleaseEditLock(*connection_, slot);
    } catch (const ServerError&) {
        // A connection lost took the hold with it.
    }
}

std::optional<CardEditor> ServerCardDatabase::EditedBy(int slot) const {
    const auto holder = editors_.find(slot);
    if (holder == editors_.end()) return std::nullopt;
    return holder->second;
}

std::vector<int> ServerCardDatabase::RefreshCards(const std::vector<int>& slots, int keep) {
    std::vector<int> changed;
    for (const ServerCardRow& row : LoadServerCardRows(*connection_, slots)) {
        const auto at = static_cast<std::size_t>(row.slot);
        // A working card that differs from read_ has an unsaved change. Its version stays old on
        // purpose: read at 3 and now 4 on the server, it is still saved against 3, which is how
        // the conflict is found.
        if (row.slot == keep || !SameCard(cards[at], read_->cards[at])) continue;
        // Both the version and the bytes must match for a card to count as unchanged. A row
        // deleted on the server arrives as an empty card with version 0 and is taken over like any
        // other change.
        if (versions_[at] == row.version && SameCard(read_->cards[at], row.card)) continue;
        cards[at] = row.card;
        read_->cards[at] = row.card;
        versions_[at] = row.version;
        changed.push_back(row.slot);
    }
    return changed;
}

std::vector<int> ServerCardDatabase::RefreshAllCards(int keep) {
    std::vector<int> slots(kCardSlots);
    for (int slot = 0; slot < kCardSlots; ++slot) slots[static_cast<std::size_t>(slot)] = slot;
    return RefreshCards(slots, keep);
}

void ServerCardDatabase::RefreshTemplate() {
    // A template card that differs from read_ was changed here and is not yet saved, so it is left
    // alone.
    if (!SameCard(templ, read_->templ)) return;
    templ = LoadServerTemplate(*connection_);
    read_->templ = templ;
}

bool ServerCardDatabase::RefreshJournal() {
    const JournalTexts journal = ReadServerJournal(*connection_, journalId_);
    journalId_ = journal.lastId;
    if (journal.current.empty()) return false;
    // The base class's method is named explicitly because it adds to the local copy; the override
    // in this class would insert the server's own entries into the server again.
    if (!CardDatabase::AppendJournal(journal.current))
        throw ServerError{{}, std::string(kDiskWriteError) + ": " + HistoryPath().string()};
    return true;
}

void ServerCardDatabase::RefreshEditors() { editors_ = OtherEditHolders(*connection_); }

void ServerCardDatabase::Reconnect() {
    // libpq learns of a connection the server ended only when it next uses it.
    try {
        connection_->Exec("SELECT 1");
        return;
    } catch (const ServerError&) {
        // An error on a connection that still stands is not a lost link, so a reset is no answer
        // to it and the caller gets the error.
        if (!connection_->Lost()) throw;
    }
    connection_->Reset();
}

void ServerCardDatabase::RevertCard(int slot) {
    const auto at = static_cast<std::size_t>(slot);
    cards[at] = read_->cards[at];
    // The template card goes back too, whichever slot was asked for.
    templ = read_->templ;
    // A line that does not parse is kept, as its slot is unknown. Of this slot's entries only
    // "program" and "check" stay, since they record work done on a device rather than a change to
    // the card.
    ReplaceNotedLines(KeptLines(NotedLines(), [slot](const std::optional<HistoryEntry>& entry, const std::string&) {
        return !entry || entry->slot != slot || entry->action == "program" || entry->action == "check";
    }));
}

void ServerCardDatabase::ReadPending() {
    pending_.clear();
    for (const PendingStamp& stamp : PendingStampsOf(PendingStampsPath(), connection_->ServerName()))
        pending_.insert(stamp.slot);
}

std::vector<std::uint32_t> ServerCardDatabase::SendPendingStamps() {
    // The leading :: picks the free function; without it the name would mean this method. The
    // pending set is read again afterwards because sending can change the file.
    std::vector<std::uint32_t> sent = ::SendPendingStamps(*connection_, PendingStampsPath(), HostName());
    ReadPending();
    return sent;
}

void ServerCardDatabase::KeepStampsAside(const ErrorReport& report) {
    std::vector<PendingStamp> stamps;
    // The filter also sorts: "program" entries of stamped slots are collected into `stamps` with
    // the card's present values, and the remaining lines end up in `others`.
    std::string others =
        KeptLines(NotedLines(), [&](const std::optional<HistoryEntry>& entry, const std::string& text) {
            if (!entry || entry->action != "program" || stamped_.count(entry->slot) == 0) return true;
            const SettingsEntry_v20& card = cards[static_cast<std::size_t>(entry->slot)];
            stamps.push_back({connection_->ServerName(), entry->slot, card.KodUoo, card.ProgDate, card.ProgID,
                              card.PrevProgID, text});
            return false;
        });
    const fs::path file = PendingStampsPath();
    // Nothing in memory has changed up to here, so if the file cannot be written the stamps simply
    // stay with the unsaved cards.
    if (stamps.empty() || !KeepPendingStamps(file, stamps)) {
        if (report && !stamps.empty()) report(kErrorCaption, std::string(kDiskWriteError) + ": " + file.string());
        return;
    }
    for (const PendingStamp& stamp : stamps) {
        // With the server's last known card back in place, a later save finds no change in this
        // slot and does not write the stamp a second time beside the pending one.
        cards[static_cast<std::size_t>(stamp.slot)] = read_->cards[static_cast<std::size_t>(stamp.slot)];
        stamped_.erase(stamp.slot);
        pending_.insert(stamp.slot);
        if (report) {
            report(kErrorCaption, "Отметка о программировании карточки " + std::to_string(stamp.code) +
                                      " сохранена на этом компьютере (" + file.string() +
                                      ") и будет отправлена на сервер при следующем подключении");
        }
    }
    // Replaced only now, once the lines taken out are in the pending file.
    ReplaceNotedLines(std::move(others));
}
