// The database an operator works on: the cards in memory and the rules of the
// file they come from (its name, the legacy layout, a damaged file, the save,
// the kept backups, import, merge, the writer's lock, the stamp of a
// programmed card). The window and the command-line tool both go through it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "card.h"
#include "card_file.h"
#include "database_ops.h"
#include "file_system.h"

class CardDatabase : public CardTables {
public:
    // `legacyFile` is read when `file` does not exist: by default the
    // previous release's database of the current directory.
    explicit CardDatabase(std::filesystem::path file, std::filesystem::path legacyFile = kLegacyDatabaseFileName);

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

    bool Save(const ErrorReport& report) const;
    bool Export(const std::filesystem::path& file, const ErrorReport& report) const;
    // The file the last Load read or found damaged: the database file or the
    // legacy one beside it; empty when there was none.
    const std::filesystem::path& LoadedFrom() const { return loadedFrom_; }
    // True when the database file itself is in the previous release's layout:
    // such a file is read, never written.
    bool InLegacyLayout() const;

    // As ImportDatabase and MergeDatabase, with this database's backup. A
    // database that could not be saved afterwards is refused first, so a
    // refused import or merge writes no backup. The caller saves.
    ImportOutcome Import(const std::filesystem::path& file, const ErrorReport& report);
    MergeResult Merge(const std::filesystem::path& file, const ErrorReport& report);

    // The exclusive lock of a writer, held until the object goes or the
    // process ends; taking it again while held is a no-op.
    WriterLock::Status Lock();
    // The operator's text when another program holds the lock.
    std::string LockedText() const;
    // True when a save could replace the database file now.
    bool CanSave() const;

private:
    std::filesystem::path path_;
    std::filesystem::path legacy_;
    std::filesystem::path loadedFrom_;
    WriterLock lock_;
};

// A card the device accepted: the programming date, the previous ID kept, the new one.
void StampProgrammedCard(SettingsEntry_v20& card, std::uint16_t newProgId, double now);
