/*
 * Exercises export, import and merge of whole card databases on real files in a temporary folder.
 * The fixture keeps two databases, one as the current state and one to be saved as the incoming
 * file, plus a callback that counts error reports. A test fills them, runs the operation and
 * checks the outcome, the cards in memory and often the backup. The rule behind the failure cases
 * is that a refused or unreadable file leaves memory and backup as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "support/temp_dir.h"
#include "db/storage/database_ops.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

class DatabaseOpsTest : public TempDirTest {
protected:
    // The assertion leaves only this helper when a save fails; the calling test is marked as
    // failed but runs on.
    void Save(const fs::path& file, const CardTables& db) {
        ASSERT_TRUE(SaveCardFile(file, db.cards.data(), kCardSlots, db.templ, report_));
    }
    // Lists codes in slot order, so comparing the result also checks sorting. It skips empty
    // slots, so a gap between cards does not show here.
    std::vector<std::uint32_t> Codes(const CardTables& db) {
        std::vector<std::uint32_t> codes;
        for (const auto& c : db.cards)
            if (IsSlotInUse(c)) codes.push_back(+c.KodUoo);
        return codes;
    }

    std::unique_ptr<CardTables> db_ = std::make_unique<CardTables>();
    std::unique_ptr<CardTables> other_ = std::make_unique<CardTables>();
    int reports_ = 0;
    ErrorReport report_ = [this](const std::string&, const std::string&) { ++reports_; };
};

TEST_F(DatabaseOpsTest, ExportThenImportRestoresEverything) {
    db_->cards[0] = MakeCard(10);
    db_->cards[42] = MakeCard(20, 45001, "Bank");
    db_->templ = MakeTemplateCard(db_->cards[42]);
    // Gives the template a value of its own, so a round trip that rebuilt it from a card would be
    // noticed.
    db_->templ.RCControl = 77;
    ASSERT_TRUE(ExportDatabase("COPY_ProgInfo_20.9KT", *db_, report_));
    CardTables saved = *db_;

    // Card and template are both altered, so the comparison below passes only if the import brings
    // back both.
    db_->cards[0] = MakeCard(99);
    db_->templ = EmptyCard();
    ASSERT_TRUE(ImportDatabase("COPY_ProgInfo_20.9KT", *db_, kBackupFileName, report_));
    EXPECT_EQ(std::memcmp(db_.get(), &saved, sizeof saved), 0);
    EXPECT_TRUE(fs::exists(kBackupFileName));
    EXPECT_EQ(reports_, 0);
}

TEST_F(DatabaseOpsTest, ImportOfSmallerFileEmptiesTheRest) {
    for (int i = 0; i < kCardSlots; ++i) db_->cards[i] = MakeCard(i);
    // The last record of a file is the template, so three records make two cards. The template
    // must not turn up as a third code.
    SettingsEntry_v20 small[3] = {MakeCard(1000), MakeCard(1001), MakeTemplateCard(MakeCard(5))};
    WriteBytes("small.9KT", small, sizeof small);
    ASSERT_TRUE(ImportDatabase("small.9KT", *db_, kBackupFileName, report_));
    EXPECT_EQ(Codes(*db_), (std::vector<std::uint32_t>{1000, 1001}));
}

TEST_F(DatabaseOpsTest, FailedImportChangesNothingAndKeepsTheBackup) {
    db_->cards[7] = MakeCard(70);
    other_->cards[7] = MakeCard(71);
    Save(kBackupFileName, *other_);
    const std::vector<char> backupBefore = ReadBytes(kBackupFileName);
    CardTables before = *db_;
    // Three bytes cannot hold even one record, so the load fails.
    WriteBytes("bad.9KT", "xyz", 3);
    EXPECT_FALSE(ImportDatabase("bad.9KT", *db_, kBackupFileName, report_));
    EXPECT_EQ(std::memcmp(db_.get(), &before, sizeof before), 0);

    // A name that does not exist: no fallback to the legacy file of the folder.
    Save(kLegacyDatabaseFileName, *other_);
    EXPECT_FALSE(ImportDatabase("nothing.9KT", *db_, kBackupFileName, report_));
    EXPECT_EQ(std::memcmp(db_.get(), &before, sizeof before), 0);
    EXPECT_EQ(ReadBytes(kBackupFileName), backupBefore);
    // No numbered copy either: a failed import must not start rotating backups, since that could
    // push out a good one.
    EXPECT_FALSE(fs::exists(std::string(kBackupFileName) + ".1"));
}

TEST_F(DatabaseOpsTest, ImportingTheBackupRestoresItAndKeepsTheCurrentCards) {
    db_->cards[1] = MakeCard(11);
    other_->cards[1] = MakeCard(22);
    Save(kBackupFileName, *other_);  // an older backup
    // Source and backup are the same file, so its cards must be read before the backup is
    // overwritten. Afterwards memory holds code 22 from the old backup, and the backup holds 11,
    // the card that was current.
    ASSERT_TRUE(ImportDatabase(kBackupFileName, *db_, kBackupFileName, report_));
    EXPECT_EQ(+db_->cards[1].KodUoo, 22u);
    auto backup = std::make_unique<CardTables>();
    ASSERT_TRUE(LoadCardFile(kBackupFileName, backup->cards.data(), kCardSlots, backup->templ));
    EXPECT_EQ(+backup->cards[1].KodUoo, 11u);
}

TEST_F(DatabaseOpsTest, MergeKeepsTheLaterCardPerCode) {
    struct Case {
        double current, incoming;
        bool incomingWins;
    };
    // The incoming card has to be strictly later; on equal dates the current one stays.
    const Case cases[] = {{100, 200, true}, {200, 200, false}, {300, 200, false}};
    for (const Case& k : cases) {
        db_ = std::make_unique<CardTables>();
        other_ = std::make_unique<CardTables>();
        db_->cards[0] = MakeCard(5, k.current, "current");
        other_->cards[3] = MakeCard(5, k.incoming, "incoming");
        other_->cards[3].ProgID = 0xBEEF;
        Save("other.9KT", *other_);
        MergeResult r = MergeDatabase("other.9KT", *db_, kBackupFileName, report_);
        ASSERT_EQ(r.outcome, MergeOutcome::Merged);
        EXPECT_EQ(r.cardCount, 1);
        EXPECT_EQ(CardText(db_->cards[0].Object), k.incomingWins ? "incoming" : "current");
        // The winner is taken as a whole, so its ProgID comes along with its texts. The current
        // card never had one set and shows 0.
        EXPECT_EQ(+db_->cards[0].ProgID, k.incomingWins ? 0xBEEF : 0);
    }
}

TEST_F(DatabaseOpsTest, MergeSortsByUnsignedCodeAndClosesGaps) {
    db_->cards[10] = MakeCard(32000);
    // 2147483648 is 2 to the power 31. Compared as signed it would be negative and sort ahead of
    // 5.
    db_->cards[500] = MakeCard(2147483648u);
    db_->cards[8999] = MakeCard(5);
    other_->cards[0] = MakeCard(4294967295u);
    other_->cards[1] = MakeCard(100);
    db_->templ = MakeTemplateCard(MakeCard(1));
    db_->templ.RCControl = 61;
    other_->templ.RCControl = 62;
    Save("other.9KT", *other_);
    ASSERT_EQ(MergeDatabase("other.9KT", *db_, kBackupFileName, report_).outcome, MergeOutcome::Merged);
    EXPECT_EQ(Codes(*db_), (std::vector<std::uint32_t>{5, 100, 32000, 2147483648u, 4294967295u}));
    // Five cards from scattered slots now fill slots 0 to 4 without a gap, and slot 5 is free.
    EXPECT_TRUE(IsSlotInUse(db_->cards[4]));
    EXPECT_FALSE(IsSlotInUse(db_->cards[5]));
    // A merge takes only cards from the other file; the current template, 61 and not 62, stays.
    EXPECT_EQ(db_->templ.RCControl, 61);
}

TEST_F(DatabaseOpsTest, MergeLetsTheHigherSlotStandForARepeatedCode) {
    // Within one database the slot decides, not the date: slot 9 wins with date 100 over slot 0
    // with 500. Dates count only between the two databases, and merging with a copy of itself
    // gives a tie there.
    db_->cards[0] = MakeCard(8, 500, "low slot, later date");
    db_->cards[9] = MakeCard(8, 100, "high slot");
    Save("self.9KT", *db_);
    ASSERT_EQ(MergeDatabase("self.9KT", *db_, kBackupFileName, report_).outcome, MergeOutcome::Merged);
    EXPECT_EQ(Codes(*db_), (std::vector<std::uint32_t>{8}));
    EXPECT_EQ(CardText(db_->cards[0].Object), "high slot");
}

TEST_F(DatabaseOpsTest, FailedMergeLoadWritesNoBackup) {
    db_->cards[0] = MakeCard(1);
    CardTables before = *db_;
    WriteBytes("bad.9KT", "xy", 2);
    EXPECT_EQ(MergeDatabase("bad.9KT", *db_, kBackupFileName, report_).outcome, MergeOutcome::LoadFailed);
    // The other file is read before the backup is written, so a failed load leaves no trace on
    // disk.
    EXPECT_FALSE(fs::exists(kBackupFileName));
    EXPECT_EQ(std::memcmp(db_.get(), &before, sizeof before), 0);
}

TEST_F(DatabaseOpsTest, MergeOverCapacityIsRefusedAndChangesNothing) {
    // Codes 0 to 8999 and 100000 to 108999 do not overlap, so nothing is merged away and the total
    // is 18000.
    for (int i = 0; i < kCardSlots; ++i) {
        db_->cards[i] = MakeCard(i);
        other_->cards[i] = MakeCard(100000 + i);
    }
    Save("other.9KT", *other_);
    CardTables before = *db_;
    MergeResult r = MergeDatabase("other.9KT", *db_, kBackupFileName, report_);
    EXPECT_EQ(r.outcome, MergeOutcome::TooManyCards);
    EXPECT_EQ(r.cardCount, 18000);
    EXPECT_EQ(std::memcmp(db_.get(), &before, sizeof before), 0);
    EXPECT_FALSE(std::filesystem::exists(kBackupFileName));  // a refused merge writes no backup
    EXPECT_NE(MergeTooLargeText(r.cardCount).find("18000"), std::string::npos);
}

// The limit itself fits: 8999 + 1 cards merge, 9000 + 1 do not.
TEST_F(DatabaseOpsTest, MergeFillsExactlyEveryCardSlot) {
    struct Case {
        int current;
        MergeOutcome outcome;
    };
    for (const Case& k : {Case{kCardSlots - 1, MergeOutcome::Merged}, Case{kCardSlots, MergeOutcome::TooManyCards}}) {
        db_ = std::make_unique<CardTables>();
        other_ = std::make_unique<CardTables>();
        for (int i = 0; i < k.current; ++i) db_->cards[i] = MakeCard(i + 1);
        // A code larger than all current ones adds exactly one card: 8999 + 1 fits, 9000 + 1 is
        // refused.
        other_->cards[0] = MakeCard(500000);
        Save("other.9KT", *other_);
        const MergeResult r = MergeDatabase("other.9KT", *db_, kBackupFileName, report_);
        EXPECT_EQ(r.outcome, k.outcome) << k.current;
        // The count is reported for a refused merge as well, where it is the size that would have
        // been needed.
        EXPECT_EQ(r.cardCount, k.current + 1);
        if (k.outcome == MergeOutcome::Merged) {
            // As the highest code it sorts last, into slot 8999, which shows that the final slot
            // is really used.
            EXPECT_EQ(+db_->cards[kCardSlots - 1].KodUoo, 500000u);
        }
    }
}

TEST_F(DatabaseOpsTest, SmallerIncomingFileContributesOnlyItsOwnCards) {
    // A merge of a big file, then of a small one: nothing of the first leaks into the second.
    for (int i = 0; i < 100; ++i) other_->cards[i] = MakeCard(1000 + i);
    Save("big.9KT", *other_);
    ASSERT_EQ(MergeDatabase("big.9KT", *db_, kBackupFileName, report_).outcome, MergeOutcome::Merged);
    auto fresh = std::make_unique<CardTables>();
    // One card followed by the template, which is the smallest file here that still holds a card.
    SettingsEntry_v20 small[2] = {MakeCard(7), EmptyCard()};
    WriteBytes("small.9KT", small, sizeof small);
    ASSERT_EQ(MergeDatabase("small.9KT", *fresh, kBackupFileName, report_).outcome, MergeOutcome::Merged);
    // Any of the codes 1000 to 1099 here would mean that data read for the first merge was still
    // in use during the second.
    EXPECT_EQ(Codes(*fresh), (std::vector<std::uint32_t>{7}));
}

}  // namespace
