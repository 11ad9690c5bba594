// The database an operator works on: the cards in memory and the rules of the
// file they come from (its name, the legacy layout, a damaged file, the save,
// the kept backups, import, merge, the writer's lock, the stamp of a
// programmed card, the change history). The window and the command-line tool
// both go through it.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/card/card.h"
#include "db/storage/card_file.h"
#include "db/history/change_history.h"
#include "db/storage/database_ops.h"
#include "db/platform/file_system.h"

// Who edits a card in another window of a database shared on a server, and since when.
struct CardEditor {
    std::string user;
    std::string host;
    std::time_t since = 0;
};

class CardDatabase : public CardTables {
public:
    // `legacyFile` is read when `file` does not exist: by default the
    // previous release's database of the current directory.
    explicit CardDatabase(std::filesystem::path file, std::filesystem::path legacyFile = kLegacyDatabaseFileName);
    // A copy read from a server is one too, and goes through this type.
    virtual ~CardDatabase() = default;

    const std::filesystem::path& path() const { return path_; }
    // "DB_BACKUP.BAK" beside the database file, wherever the working directory is.
    std::filesystem::path BackupPath() const;
    // Where KeepDamagedCopy puts the file Load found damaged: its name and ".bad".
    std::filesystem::path DamagedCopyPath() const;

    enum class LoadResult { Loaded, Missing, Damaged };
    // Reads the database file or, when it does not exist, the legacy database
    // file. A damaged file leaves the cards empty; a
    // file that cannot be opened throws CardFileError.
    LoadResult Load();
    // Copies the damaged database file to DamagedCopyPath(), so the next save
    // cannot replace the only copy. The error text when the copy failed.
    std::optional<std::string> KeepDamagedCopy() const;

    // Writes the database file; once it is written, the changes noted since
    // the last successful save go to the change history.
    bool Save(const ErrorReport& report);
    // Keeps `current` as the backup an import, merge or apply leaves before it
    // replaces cards: "DB_BACKUP.BAK" with its older copies moved on. A failed
    // write is reported and the operation goes on.
    virtual void KeepBackup(const CardTables& current, const ErrorReport& report);
    bool Export(const std::filesystem::path& file, const ErrorReport& report) const;
    // The file the last Load read or found damaged: the database file or the
    // legacy one beside it; empty when there was none.
    const std::filesystem::path& LoadedFrom() const { return loadedFrom_; }
    // True when the database file itself is in the previous release's layout:
    // such a file is read, never written.
    bool InLegacyLayout() const;

    // As ImportDatabase and MergeDatabase, with this database's backup, and
    // one change-history entry for each card that changed. A database that
    // could not be saved afterwards is refused first, so a refused import or
    // merge writes no backup. The caller saves. `beforeWriting` as for
    // ImportDatabase.
    ImportOutcome Import(const std::filesystem::path& file, const ErrorReport& report,
                         const BeforeWriting& beforeWriting = {});
    MergeResult Merge(const std::filesystem::path& file, const ErrorReport& report,
                      const BeforeWriting& beforeWriting = {});
    // Undoes the last import, merge or apply: imports its backup, which the
    // cards it replaces become in turn, so a second undo redoes it. Here the
    // backup file beside the database.
    virtual ImportOutcome ImportBackup(const ErrorReport& report, const BeforeWriting& beforeWriting = {});

    // The change history: "<database file>.history" beside the database.
    std::filesystem::path HistoryPath() const;
    // How the operator hears that the change history could not be written:
    // once for the life of this object, whatever fails after.
    using HistoryWarning = std::function<void(const std::string& text)>;
    void SetHistoryWarning(HistoryWarning warn) { historyWarning_ = std::move(warn); }
    // Notes that the card in `slot` changed from `before` to what the slot
    // holds now (save, delete, restore with the time of the entry restored).
    void NoteCardChange(HistoryAction action, int slot, const SettingsEntry_v20& before,
                        const std::string& restoredFrom = {});
    // Notes one entry for each card that differs from `before`, naming the
    // file the cards came from (import, merge, apply).
    void NoteTableChanges(HistoryAction action, const CardTable& before, const std::filesystem::path& file);
    // Stamps the card in `slot` as StampProgrammedCard does and writes its
    // `program` entry at once: the device holds these settings now, whether
    // or not the save that follows succeeds. With `checkFollows` the entry
    // says that the device is read back and compared next: until RecordCheck
    // writes how that went, the run counts as not checked. Gives that entry.
    HistoryEntry StampProgrammed(int slot, std::uint16_t newProgId, double now, bool checkFollows = false);
    // Why the card in `slot` may not be programmed now: another program is
    // programming it. Nothing when it may (for a database file, the writer's
    // lock already keeps everyone else out). Holds it for this program until
    // the object goes.
    virtual std::optional<std::string> HoldForProgramming(int slot);
    // Holds the card in `slot` for this window's edit where several windows
    // share the database (a server). Why it may not be edited now, in the
    // operator's words; nothing when it may. A database file needs no hold:
    // its writer's lock keeps every other program out.
    virtual std::optional<std::string> HoldForEditing(int) { return std::nullopt; }
    virtual void ReleaseEditing(int) {}
    // Who edits the card in `slot` elsewhere, as last heard; nothing for a file.
    virtual std::optional<CardEditor> EditedBy(int) const { return std::nullopt; }
    // True when the stamp of the card in `slot` waits on this computer for
    // the server to take it (a server's connection lost after its device took
    // the image); never for a file.
    virtual bool StampPending(int) const { return false; }
    // Writes at once the `check` entry of the card in `slot` (CheckEntry):
    // its device read back after the run that gave it ID `id`, or read and
    // compared on its own (`id` the card's). It changes no card, so it waits
    // for no save. Gives that entry.
    HistoryEntry RecordCheck(int slot, std::uint16_t id, CheckResult result, std::vector<std::string> fields = {});

    // The exclusive lock of a writer, held until the object goes or the
    // process ends; taking it again while held is a no-op. Its file
    // "<database file>.lock" is left behind only beside a database that
    // exists (see WriterLock).
    WriterLock::Status Lock();
    bool Locked() const { return lock_.held(); }
    // The operator's text when another program holds the lock.
    std::string LockedText() const;
    // Why the database may not be written at all, in the operator's words: a
    // file with other hard links (a save would part the names, and each name
    // would take a lock and a journal of its own). Nothing when it may.
    std::optional<std::string> WriteRefusedText() const;
    // True when a save could replace the database file now.
    virtual bool CanSave() const;

protected:
    // Stores the cards and the template card with the journal lines noted
    // since the last store that worked (NotedLines): here the database file,
    // then the journal beside it. A failure is reported.
    virtual bool Store(const ErrorReport& report);
    // Appends whole journal lines now; false when they could not be written.
    virtual bool AppendJournal(const std::string& lines);
    // Who makes the entries noted now, and when.
    virtual HistoryStamp Stamp() const;
    // The `program` entry of the card in `slot` was just noted: here it is
    // written at once, whatever becomes of the save that follows.
    virtual void ProgrammedNoted(int slot);

    const std::string& NotedLines() const { return noted_; }
    void ForgetNotedLines() { noted_.clear(); }
    void ReplaceNotedLines(std::string lines) { noted_ = std::move(lines); }

private:
    void WriteNotedChanges();
    // Appends journal lines now; a failure is told once and the lines let go.
    void WriteJournalLines(const std::string& lines);

    std::filesystem::path path_;
    std::filesystem::path legacy_;
    std::filesystem::path loadedFrom_;
    WriterLock lock_;
    std::string noted_;  // journal lines, written after the next save that works
    HistoryWarning historyWarning_;
    bool historyWarned_ = false;
};

// The operator's text when the change history of `journal` cannot be written.
std::string HistoryWriteFailedText(const std::filesystem::path& journal);

// A card the device accepted: the programming date, the previous ID kept, the new one.
void StampProgrammedCard(SettingsEntry_v20& card, std::uint16_t newProgId, double now);
