// Whole-database operations shared by the window and the command-line tool.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "db/card/card.h"
#include "db/storage/card_file.h"

inline constexpr const char* kBackupFileName = "DB_BACKUP.BAK";
// Earlier backups kept beside it as "DB_BACKUP.BAK.1" (newest) to ".9".
inline constexpr int kKeptBackups = 9;
inline constexpr const char* kLoadErrorText = "Ошибка загрузки файла БД";
inline constexpr const char* kAttentionCaption = "Внимание";

// Export: a complete copy of the database.
bool ExportDatabase(const std::filesystem::path& file, const CardTables& db, const ErrorReport& report);

// Writes `db` to `backup` after moving the earlier backups to numbered names.
bool WriteBackup(const std::filesystem::path& backup, const CardTables& db, const ErrorReport& report);

// Called once the file brought in is loaded and accepted, just before the
// first write (the backup); it may throw to end the operation with nothing
// written and `db` unchanged.
using BeforeWriting = std::function<void()>;

// Keeps the cards about to be replaced as the database's backup: a backup
// file beside a database file, the server's own copy on a server.
using BackupStep = std::function<void(const CardTables& current)>;

// Import: loads `file` into a scratch table, then writes the backup (its
// failure is reported and the import goes on); only a complete load replaces
// the cards and the template card. False when the load failed: `db` is
// unchanged and no backup is written. The caller refreshes its view and saves
// the database file.
bool ImportDatabase(const std::filesystem::path& file, CardTables& db, const std::filesystem::path& backup,
                    const ErrorReport& report, const BeforeWriting& beforeWriting = {});
bool ImportDatabase(const std::filesystem::path& file, CardTables& db, const BackupStep& keepBackup,
                    const BeforeWriting& beforeWriting = {});

enum class ImportOutcome { Imported, LoadFailed, CannotSave };

enum class MergeOutcome { Merged, LoadFailed, TooManyCards, CannotSave };

struct MergeResult {
    MergeOutcome outcome = MergeOutcome::LoadFailed;
    int cardCount = 0;  // cards in the merged set
};

// Merge by KodUoo: a later EditDate wins, a tie keeps the current card, the
// higher slot stands for a code repeated within one database. The result fills
// the table from slot 0 in ascending unsigned code order; the template card is
// not touched. The file is loaded and merged before the backup is written, so
// a failed load writes nothing, and a result over 9000 cards is refused with
// the table and the backups as they were.
MergeResult MergeDatabase(const std::filesystem::path& file, CardTables& db, const std::filesystem::path& backup,
                          const ErrorReport& report, const BeforeWriting& beforeWriting = {});
MergeResult MergeDatabase(const std::filesystem::path& file, CardTables& db, const BackupStep& keepBackup,
                          const BeforeWriting& beforeWriting = {});

// The join itself: `incoming` into `cards` under the rules above. Gives the
// number of merged cards; over kCardSlots the table is left as it was.
int MergeCardTables(CardTable& cards, const CardTable& incoming);

// The operator's text for a refused merge.
std::string MergeTooLargeText(int cardCount);
