// The database a command works on, loaded under the window's rules.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "db/card/card.h"
#include "db/storage/card_database.h"
#include "db/storage/card_file.h"

// A failure that ends the command with exit status 1 and this text on
// standard error.
struct CommandFailure {
    std::string text;
};

struct CliArgs;

enum class DatabaseUse {
    Read,     // always works: no lock; a missing database has no cards (said on standard error)
    Write,    // takes the writer's lock first; a damaged file is refused
    Replace,  // as Write, and a damaged file is kept aside as ".bad" and replaced
};

// The database named by --db, or the default one, loaded for `use`. An
// existing file that does not load completely is refused unless it is to be
// replaced, so nothing saves over it. A change history that cannot be written
// is told in one line on standard error and changes no exit status.
std::unique_ptr<CardDatabase> OpenCliDatabase(const CliArgs& args, DatabaseUse use = DatabaseUse::Read);

// A reading command that records what it found in the change journal
// (verify): the database loaded as for DatabaseUse::Read, after the writer's
// lock was taken where it could be, so the journal is written under it.
struct RecordingDatabase {
    std::unique_ptr<CardDatabase> db;
    std::optional<std::string> notRecorded;  // why nothing may be recorded, in the operator's words
};
RecordingDatabase OpenCliDatabaseToRecord(const CliArgs& args);

// "Ошибка записи на диск" naming the database file.
std::string CannotSaveText(const CardDatabase& db);

// The database the options name (--db, --data-folder, --user-folder),
// neither locked nor loaded: for what lies beside it, such as its journal.
std::unique_ptr<CardDatabase> NamedCliDatabase(const CliArgs& args);

// Saves; a failure ends the command (the message is already printed).
void SaveCliDatabase(CardDatabase& db);

// A file to bring in (import, merge): an empty or missing name ends the command.
std::filesystem::path ExistingInputFile(const std::string& name);

// The card in use with this code (the lowest slot when codes repeat); a
// CommandFailure when there is none.
SettingsEntry_v20& CardWithCode(CardTables& db, std::uint32_t code);

// Prints a file operation's own failure message on standard error.
ErrorReport StderrReport();

// Parses a device code: an unsigned decimal number up to 4294967295.
std::uint32_t ParseCode(const std::string& text);
