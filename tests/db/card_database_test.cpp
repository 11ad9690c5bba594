#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "db/storage/card_database.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

class CardDatabaseTest : public TempDirTest {
protected:
    std::unique_ptr<CardDatabase> Open(const fs::path& file = kDatabaseFileName) {
        return std::make_unique<CardDatabase>(file);
    }
    void Save(const fs::path& file, std::uint32_t code) {
        auto db = std::make_unique<CardTables>();
        db->cards[0] = MakeCard(code);
        ASSERT_TRUE(SaveCardFile(file, db->cards.data(), kCardSlots, db->templ, report_));
    }
    static std::uint32_t FirstCode(const fs::path& file) {
        auto db = std::make_unique<CardTables>();
        if (!LoadCardFile(file, db->cards.data(), kCardSlots, db->templ)) return 0;
        return db->cards[0].KodUoo;
    }

    int reports_ = 0;
    ErrorReport report_ = [this](const std::string&, const std::string&) { ++reports_; };
};

TEST_F(CardDatabaseTest, MissingFileFallsBackToTheLegacyDatabase) {
    auto db = Open("nothing.9KT");
    EXPECT_EQ(db->Load(), CardDatabase::LoadResult::Missing);

    auto card = std::vector<std::uint8_t>(kLegacyCardSize + kLegacyTemplateSize, 0);
    const SettingsEntry_v20 c = MakeCard(555);
    std::memcpy(card.data(), &c, 289);
    std::memcpy(card.data() + 664, &c.EditDate, 8);
    card[289] = 2;  // bit 1 of A: loop 2 security
    WriteBytes(kLegacyDatabaseFileName, card.data(), card.size());
    ASSERT_EQ(db->Load(), CardDatabase::LoadResult::Loaded);
    EXPECT_EQ(+db->cards[0].KodUoo, 555u);
    EXPECT_EQ(db->cards[0].Cord[1], 1);
    EXPECT_FALSE(fs::exists("nothing.9KT"));
}

TEST_F(CardDatabaseTest, CurrentLayoutUnderLegacyNameLoadsWithoutConversion) {
    Save(kLegacyDatabaseFileName, 31);
    auto db = Open();
    ASSERT_EQ(db->Load(), CardDatabase::LoadResult::Loaded);
    EXPECT_EQ(+db->cards[0].KodUoo, 31u);
    EXPECT_EQ(std::memcmp(db->cards[0].ImageTail, "\0\0\0\0", 4), 0);
}

TEST_F(CardDatabaseTest, DamagedFileIsKeptAsPrivateBadCopy) {
    WriteBytes(kDatabaseFileName, "damaged", 7);
    auto db = Open();
    db->cards[4] = MakeCard(4);
    ASSERT_EQ(db->Load(), CardDatabase::LoadResult::Damaged);
    EXPECT_FALSE(IsSlotInUse(db->cards[4]));
    ASSERT_FALSE(db->KeepDamagedCopy().has_value());
    const fs::path bad = std::string(kDatabaseFileName) + ".bad";
    EXPECT_EQ(db->DamagedCopyPath(), fs::path(kDatabaseFileName).string() + ".bad");
    EXPECT_EQ(ReadBytes(bad), std::vector<char>({'d', 'a', 'm', 'a', 'g', 'e', 'd'}));
    EXPECT_EQ(fs::status(bad).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Three imports in a row, the last one of a name that is not there: the cards
// the operator started with are still in a numbered backup.
TEST_F(CardDatabaseTest, BackupsAreKeptNumberedNewestFirst) {
    Save(kDatabaseFileName, 100);
    for (std::uint32_t code : {1u, 2u}) Save("colleague" + std::to_string(code) + ".9KT", code);
    auto db = Open();
    ASSERT_EQ(db->Load(), CardDatabase::LoadResult::Loaded);
    ASSERT_EQ(db->Import("colleague1.9KT", report_), ImportOutcome::Imported);
    ASSERT_TRUE(db->Save(report_));
    ASSERT_EQ(db->Import("colleague2.9KT", report_), ImportOutcome::Imported);
    ASSERT_TRUE(db->Save(report_));
    EXPECT_EQ(db->Import("colleage2.9KT", report_), ImportOutcome::LoadFailed);
    EXPECT_EQ(FirstCode(kDatabaseFileName), 2u);
    EXPECT_EQ(FirstCode(kBackupFileName), 1u);
    EXPECT_EQ(FirstCode(std::string(kBackupFileName) + ".1"), 100u);
    EXPECT_FALSE(fs::exists(std::string(kBackupFileName) + ".2"));
    EXPECT_EQ(reports_, 0);
}

TEST_F(CardDatabaseTest, OnlyNineEarlierBackupsAreKept) {
    Save("in.9KT", 7);
    auto db = Open();
    for (std::uint32_t round = 1; round <= 12; ++round) {
        db->cards[0] = MakeCard(round);
        ASSERT_EQ(db->Import("in.9KT", report_), ImportOutcome::Imported);
    }
    EXPECT_EQ(FirstCode(kBackupFileName), 12u);
    for (int n = 1; n <= kKeptBackups; ++n) {
        EXPECT_EQ(FirstCode(std::string(kBackupFileName) + "." + std::to_string(n)), 12u - n) << n;
    }
    EXPECT_FALSE(fs::exists(std::string(kBackupFileName) + ".10"));
}

TEST_F(CardDatabaseTest, BackupLiesBesideTheDatabaseFile) {
    fs::create_directory("data");
    auto db = Open(fs::path("data") / kDatabaseFileName);
    EXPECT_EQ(db->BackupPath(), fs::path("data") / kBackupFileName);
}

TEST_F(CardDatabaseTest, OneWriterAtATime) {
    auto first = Open();
    auto second = Open();
    ASSERT_EQ(first->Lock(), WriterLock::Status::Taken);
    EXPECT_EQ(first->Lock(), WriterLock::Status::Taken);
    EXPECT_EQ(second->Lock(), WriterLock::Status::HeldElsewhere);
    EXPECT_NE(second->LockedText().find(kDatabaseFileName), std::string::npos);
    first.reset();
    EXPECT_EQ(second->Lock(), WriterLock::Status::Taken);
}

TEST_F(CardDatabaseTest, LinkedNameSharesTheLock) {
    Save(kDatabaseFileName, 1);
    fs::create_symlink(kDatabaseFileName, "alias.9KT");
    auto first = Open();
    auto second = Open("alias.9KT");
    ASSERT_EQ(first->Lock(), WriterLock::Status::Taken);
    EXPECT_EQ(second->Lock(), WriterLock::Status::HeldElsewhere);
}

// The lock file is there while a writer holds the database or beside a
// database that exists; a writer that never made its database takes the file
// with it.
TEST_F(CardDatabaseTest, ALockFileStaysOnlyBesideADatabase) {
    const fs::path lockFile = std::string(kDatabaseFileName) + ".lock";
    auto db = Open();
    ASSERT_EQ(db->Lock(), WriterLock::Status::Taken);
    EXPECT_TRUE(fs::exists(lockFile));
    db.reset();
    EXPECT_FALSE(fs::exists(lockFile));

    // Only the previous release's file: the database is written beside it at the first save.
    std::vector<char> legacy(kLegacyCardSize + kLegacyTemplateSize, 0);
    WriteBytes(kLegacyDatabaseFileName, legacy.data(), legacy.size());
    db = Open();
    ASSERT_EQ(db->Load(), CardDatabase::LoadResult::Loaded);
    ASSERT_EQ(db->Lock(), WriterLock::Status::Taken);
    db.reset();
    EXPECT_FALSE(fs::exists(lockFile));
    EXPECT_FALSE(fs::exists(std::string(kLegacyDatabaseFileName) + ".lock"));

    db = Open();
    ASSERT_EQ(db->Lock(), WriterLock::Status::Taken);
    ASSERT_TRUE(db->Save(report_));
    db.reset();
    EXPECT_TRUE(fs::exists(lockFile));
    // A database removed by hand: the next writer that lets go takes its lock file along.
    fs::remove(kDatabaseFileName);
    db = Open();
    ASSERT_EQ(db->Lock(), WriterLock::Status::Taken);
    db.reset();
    EXPECT_FALSE(fs::exists(lockFile));
}

// Writers racing for a database not made yet, each taking the lock and letting
// it go (and with it the lock file) over and over: never two hold it at once,
// although one may open the file just before its holder removes it.
TEST_F(CardDatabaseTest, WritersRacingForTheFirstDatabaseNeverHoldTheLockTogether) {
    std::atomic<int> holders{0}, together{0}, taken{0};
    auto writer = [&] {
        for (int i = 0; i < 3000; ++i) {
            WriterLock lock;
            if (lock.Take(std::string(kDatabaseFileName) + ".lock", kDatabaseFileName) != WriterLock::Status::Taken)
                continue;
            ++taken;
            if (++holders > 1) ++together;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            --holders;
        }
    };
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) writers.emplace_back(writer);
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(together.load(), 0);
    EXPECT_GT(taken.load(), 0);
    EXPECT_FALSE(fs::exists(std::string(kDatabaseFileName) + ".lock"));
}

TEST_F(CardDatabaseTest, CanSaveRefusesAWriteProtectedFile) {
    Save(kDatabaseFileName, 1);
    auto db = Open();
    EXPECT_TRUE(db->CanSave());
    fs::permissions(kDatabaseFileName, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(db->CanSave());
    EXPECT_TRUE(Open("new.9KT")->CanSave());
}

// A database that cannot be saved refuses an import or merge before anything
// is written: the backups stay as they were, so none stands for a change that
// never happened.
TEST_F(CardDatabaseTest, RefusedImportOrMergeWritesNoBackup) {
    Save(kDatabaseFileName, 100);
    Save("in.9KT", 7);
    Save(kBackupFileName, 50);
    fs::permissions(kDatabaseFileName, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto db = Open();
    ASSERT_EQ(db->Load(), CardDatabase::LoadResult::Loaded);
    EXPECT_EQ(db->Import("in.9KT", report_), ImportOutcome::CannotSave);
    EXPECT_EQ(db->Merge("in.9KT", report_).outcome, MergeOutcome::CannotSave);
    EXPECT_EQ(FirstCode(kBackupFileName), 50u);
    EXPECT_FALSE(fs::exists(std::string(kBackupFileName) + ".1"));
    EXPECT_EQ(std::uint32_t{db->cards[0].KodUoo}, 100u);
}

// Importing the backup is how an import or merge is undone: the file is read
// before the backups move on, and the database it replaces becomes the newest
// backup, so nothing is lost.
TEST_F(CardDatabaseTest, ImportingTheBackupRestoresIt) {
    Save(kDatabaseFileName, 100);
    Save(kBackupFileName, 50);
    auto db = Open();
    ASSERT_EQ(db->Load(), CardDatabase::LoadResult::Loaded);
    ASSERT_EQ(db->Import(kBackupFileName, report_), ImportOutcome::Imported);
    ASSERT_TRUE(db->Save(report_));
    EXPECT_EQ(FirstCode(kDatabaseFileName), 50u);
    EXPECT_EQ(FirstCode(kBackupFileName), 100u);
    EXPECT_EQ(FirstCode(std::string(kBackupFileName) + ".1"), 50u);
}

TEST_F(CardDatabaseTest, TheLegacyLayoutIsToldByTheFileItself) {
    std::vector<char> legacy(kLegacyCardSize * 2 + kLegacyTemplateSize, 0);
    WriteBytes("old.9KT", legacy.data(), legacy.size());
    Save(kDatabaseFileName, 1);
    EXPECT_TRUE(Open("old.9KT")->InLegacyLayout());
    EXPECT_FALSE(Open()->InLegacyLayout());
    EXPECT_FALSE(Open("missing.9KT")->InLegacyLayout());
}

// With the database file missing, the legacy file beside it is what was read
// or found damaged, and what a message must name.
TEST_F(CardDatabaseTest, LoadNamesTheFileItRead) {
    auto db = Open();
    EXPECT_EQ(db->Load(), CardDatabase::LoadResult::Missing);
    EXPECT_EQ(db->LoadedFrom(), fs::path());
    WriteBytes(kLegacyDatabaseFileName, "damaged", 7);
    EXPECT_EQ(db->Load(), CardDatabase::LoadResult::Damaged);
    EXPECT_EQ(db->LoadedFrom(), fs::path(kLegacyDatabaseFileName));
    EXPECT_EQ(db->DamagedCopyPath(), fs::path(std::string(kLegacyDatabaseFileName) + ".bad"));
}

TEST_F(CardDatabaseTest, StampKeepsThePreviousId) {
    SettingsEntry_v20 card = MakeCard(9);
    card.ProgID = 0x1111;
    StampProgrammedCard(card, 0xBEEF, 46000.25);
    EXPECT_EQ(+card.ProgID, 0xBEEFu);
    EXPECT_EQ(+card.PrevProgID, 0x1111u);
    EXPECT_EQ(+card.ProgDate, 46000.25);
}

}  // namespace
