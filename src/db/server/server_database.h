// The server's database as a command works on it: its cards, template card
// and journal read as one snapshot, held as a CardDatabase whose journal
// files lie in a private scratch folder, so every reader of cards and
// journal works on it as on a file's. A save writes back only what changed
// since the snapshot, each card guarded by the version it was read with.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/platform/scratch_folder.h"
#include "db/server/server_cards.h"
#include "db/server/server_edit_lock.h"
#include "db/server/server_save.h"
#include "db/storage/card_database.h"

class PgConnection;

class ServerCardDatabase : public CardDatabase {
public:
    // Reads the server in one read-only transaction; the schema must be the
    // current one (RequireServerSchema, `conninfo` for its message). Keeps
    // the connection for the saves. Throws ServerError.
    // With `sendPending`, the stamps kept on this computer for this server
    // (server_pending_stamps.h) are sent first (SentPending names them).
    static std::unique_ptr<ServerCardDatabase> Read(std::unique_ptr<PgConnection> connection,
                                                    const std::string& conninfo, bool sendPending = false);
    ~ServerCardDatabase() override;

    // The server's own copy, written with the save that replaces the cards.
    void KeepBackup(const CardTables& current, const ErrorReport& report) override;
    // From the server's own backup; none yet throws ServerError.
    ImportOutcome ImportBackup(const ErrorReport& report, const BeforeWriting& beforeWriting = {}) override;
    std::optional<std::string> HoldForProgramming(int slot) override;
    // The server decides, when the save comes.
    bool CanSave() const override { return true; }
    // An edit lock on the server (TakeEditLock), released by the window or
    // by the end of its connection.
    std::optional<std::string> HoldForEditing(int slot) override;
    void ReleaseEditing(int slot) override;
    std::optional<CardEditor> EditedBy(int slot) const override;
    bool StampPending(int slot) const override { return pending_.count(slot) != 0; }
    // Sends the stamps kept on this computer for this server; gives their codes.
    std::vector<std::uint32_t> SendPendingStamps();
    const std::vector<std::uint32_t>& SentPending() const { return sentPending_; }

    // What a window hears of other clients' work. Each reads the server now
    // and throws ServerError when it cannot.
    // Takes the cards of `slots` as the server has them now, except `keep`
    // (the card being edited here) and a card with a change not yet saved
    // (its save tells the conflict); gives the slots that changed.
    std::vector<int> RefreshCards(const std::vector<int>& slots, int keep);
    std::vector<int> RefreshAllCards(int keep);
    // The template card, unless this client changed it and has not saved.
    void RefreshTemplate();
    // Adds the journal's new entries to the copy the readers read; true when there were any.
    bool RefreshJournal();
    // Who edits which card now.
    void RefreshEditors();
    // Connects again when the connection does not answer; this client's
    // holds were lost with it. Throws ServerError.
    void Reconnect();
    // The card in `slot` back as the server had it, when its save did not go
    // through, with the entries noted for it (a programming run's stay).
    void RevertCard(int slot);
    // The card of the last save's conflict; nothing when it had none.
    std::optional<int> LastConflictSlot() const { return conflictSlot_; }
    PgConnection& connection() { return *connection_; }

protected:
    // One transaction; a card another client saved since the snapshot is
    // reported as ServerConflictText and nothing is written.
    bool Store(const ErrorReport& report) override;
    bool AppendJournal(const std::string& lines) override;
    // The role the server authenticated, as the server will record it.
    HistoryStamp Stamp() const override;
    // The entry goes with the stamp, in the save's transaction.
    void ProgrammedNoted(int slot) override { stamped_.insert(slot); }

private:
    ServerCardDatabase(ScratchFolder folder, std::unique_ptr<PgConnection> connection);
    // The programmed cards of a save cut off with the connection: their
    // stamps go to the pending file, and they leave this save.
    void KeepStampsAside(const ErrorReport& report);
    void ReadPending();

    ScratchFolder folder_;
    std::unique_ptr<PgConnection> connection_;
    std::unique_ptr<CardTables> read_;  // the cards as the server last had them
    CardVersions versions_;
    std::unique_ptr<CardTables> backup_;  // to keep with the next save
    std::string user_;
    std::set<int> stamped_;       // programmed since the last save
    std::int64_t journalId_ = 0;  // the last journal entry read
    EditHolders editors_;
    std::optional<int> conflictSlot_;
    std::set<int> pending_;  // stamps kept on this computer
    std::vector<std::uint32_t> sentPending_;
};
