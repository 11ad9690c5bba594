/*
 * Checks the CSV export of the card table: a fixed header, then one line per slot in use, in slot
 * order, with CRLF line ends. The fixture holds an empty table and an error callback that checks
 * the message and counts its calls, so the failure tests can require exactly one report.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "db/storage/csv_file.h"
#include "support/test_cards.h"

namespace {

class CsvFileTest : public TempDirTest {
protected:
    std::string Written() {
        auto bytes = ReadBytes("out.csv");
        return std::string(bytes.begin(), bytes.end());
    }
    std::unique_ptr<CardTables> db_ = std::make_unique<CardTables>();
    int reports_ = 0;
    ErrorReport report_ = [this](const std::string&, const std::string& text) {
        EXPECT_EQ(text, "Ошибка записи на диск");
        ++reports_;
    };
};

TEST_F(CsvFileTest, EmptyDatabaseGivesOnlyTheHeader) {
    ASSERT_TRUE(WriteCsvFile("out.csv", db_->cards.data(), kCardSlots, report_));
    EXPECT_EQ(Written(), "KodUoo;NCard;Object;SIM1_ID;SIM2_ID\r\n");
}

TEST_F(CsvFileTest, LinesFollowSlotOrderWithNaForEmptyTexts) {
    db_->cards[5] = MakeCard(1001);
    SetCardText(db_->cards[5].NCard, "17");
    // 4294967295 is the largest code and would print as -1 if it were taken as signed.
    db_->cards[2] =
        MakeCard(4294967295u, 45000, "\xCC\xE0\xE3\xE0\xE7\xE8\xED; \xF1\xEA\xEB\xE0\xE4");  // cards hold Windows-1251
    // An empty NCard stays empty in the line, unlike the other texts, which become NA.
    SetCardText(db_->cards[2].NCard, "");
    SetCardText(db_->cards[2].SIM1_ID, "8970");
    db_->cards[8999] = MakeCard(7, 45000, "Last");
    SetCardText(db_->cards[8999].SIM2_ID, "S2");
    // The date 0.0005 is below the 0.001 threshold, so the code alone does not make the slot
    // count.
    db_->cards[100] = MakeCard(9, 0.0005);  // empty slot: no line
    ASSERT_TRUE(WriteCsvFile("out.csv", db_->cards.data(), kCardSlots, report_));
    EXPECT_EQ(Written(),
              "KodUoo;NCard;Object;SIM1_ID;SIM2_ID\r\n"
              "4294967295;;\xCC\xE0\xE3\xE0\xE7\xE8\xED; \xF1\xEA\xEB\xE0\xE4;8970;NA\r\n"
              "1001;17;NA;NA;NA\r\n"
              "7;7;Last;NA;S2\r\n");
    EXPECT_EQ(reports_, 0);
}

TEST_F(CsvFileTest, UncreatableFileReportsOnce) {
    EXPECT_FALSE(WriteCsvFile("missing-folder/out.csv", db_->cards.data(), kCardSlots, report_));
    EXPECT_EQ(reports_, 1);
}

TEST_F(CsvFileTest, DiskFullPartWayReportsOnce) {
    // 9000 lines of over 90 characters exceed 810000 bytes, far past the limit of 10000 set below.
    for (int i = 0; i < kCardSlots; ++i) db_->cards[i] = MakeCard(i, 45000, std::string(90, 'x'));
    bool ok;
    {
        FileSizeLimit full(10000);
        ok = WriteCsvFile("out.csv", db_->cards.data(), kCardSlots, report_);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(reports_, 1);
}

}  // namespace
