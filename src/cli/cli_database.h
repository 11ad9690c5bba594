// The database a command works on, loaded under the window's rules.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "db/card.h"
#include "db/card_file.h"

// A failure that ends the command with exit status 1 and this text on
// standard error.
struct CommandFailure {
    std::string text;
};

struct CliDatabase {
    std::filesystem::path path;
    std::unique_ptr<CardDatabase> db = std::make_unique<CardDatabase>();

    // A missing database (and no legacy file) is an empty one; an existing file
    // that does not load completely is refused, so nothing saves over it.
    void Load();
    void Save() const;
    std::filesystem::path BackupPath() const;
};

struct CliArgs;

// The database named by --db, or the default one, loaded.
CliDatabase OpenCliDatabase(const CliArgs& args);

// The card in use with this code (the lowest slot when codes repeat); a
// CommandFailure when there is none.
SettingsEntry_v20& CardWithCode(CardDatabase& db, std::uint32_t code);

// Prints a file operation's own failure message on standard error.
ErrorReport StderrReport();

// Parses a device code: an unsigned decimal number up to 4294967295.
std::uint32_t ParseCode(const std::string& text);
