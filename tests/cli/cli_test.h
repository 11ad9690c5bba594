// The CLI run in a fresh current folder, with the database it reads written
// beforehand and read back afterwards.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/card_file.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

class CliTest : public TempDirTest {
protected:
    ProcessResult Cli(std::vector<std::string> args) { return RunProcess(UOO9KT_CLI, args); }

    void SaveDb(const std::filesystem::path& file = kDatabaseFileName) {
        ErrorReport none = [](const std::string&, const std::string&) {};
        ASSERT_TRUE(SaveCardFile(file, db_->cards.data(), kCardSlots, db_->templ, none));
    }
    std::unique_ptr<CardTables> LoadDb(const std::filesystem::path& file = kDatabaseFileName) {
        auto db = std::make_unique<CardTables>();
        EXPECT_TRUE(LoadCardFile(file, db->cards.data(), kCardSlots, db->templ));
        return db;
    }

    std::unique_ptr<CardTables> db_ = std::make_unique<CardTables>();
};
