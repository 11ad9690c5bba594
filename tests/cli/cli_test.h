// The CLI run in a fresh current folder, with the database it reads written
// beforehand and read back afterwards.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/card_database.h"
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

    // A save as the window makes it: the card into its slot, the change noted
    // in the journal, the database file written.
    void SaveCard(int slot, const SettingsEntry_v20& card) {
        auto db = std::make_unique<CardDatabase>(kDatabaseFileName);
        ASSERT_NE(db->Load(), CardDatabase::LoadResult::Damaged);
        const SettingsEntry_v20 before = db->cards[slot];
        db->cards[slot] = card;
        db->NoteCardChange(HistoryAction::Save, slot, before);
        ASSERT_TRUE(db->Save([](const std::string&, const std::string&) {}));
    }
    // The database file with its journal, as the window opens it.
    std::unique_ptr<CardDatabase> Loaded() {
        auto db = std::make_unique<CardDatabase>(kDatabaseFileName);
        EXPECT_EQ(db->Load(), CardDatabase::LoadResult::Loaded);
        return db;
    }

    std::unique_ptr<CardTables> db_ = std::make_unique<CardTables>();
};
