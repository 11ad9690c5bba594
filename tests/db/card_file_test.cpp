/*
 * Tests how card files are saved, loaded and converted from the legacy layout. A current file is a
 * run of 789-byte cards followed by a template of the same size; a legacy one has 784-byte cards
 * and a 353-byte template, and the loader tells them apart by total size alone. The fixture keeps
 * one set of tables in memory and collects each error report, so a test can check both what
 * changed and what was reported. Marked slots show what a load left alone, and hand-built legacy
 * bytes check the conversion independently of the code that does it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "db/storage/card_file.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

class CardFileTest : public TempDirTest {
protected:
    void SetUp() override {
        // This override replaces the base SetUp, so the base has to be called for the temporary
        // directory to exist before files are written.
        TempDirTest::SetUp();
        db_ = std::make_unique<CardTables>();
        report_ = [this](const std::string& caption, const std::string& text) {
            reports_.push_back(caption + "|" + text);
        };
    }

    // Fills every slot with a marker so "untouched" can be seen.
    void MarkAllSlots() {
        // Each slot gets its own code, 900000 plus its index, so a surviving 900002 proves that
        // slot 2 itself was not written.
        for (int i = 0; i < kCardSlots; ++i) db_->cards[i] = MakeCard(900000 + i);
        db_->templ = MakeCard(424242);
    }

    // Builds one legacy record byte by byte. The arguments a, b and c are the three loop bitmasks,
    // one bit per loop. Bytes marked "not read" hold 0xEE instead of zero, so a conversion that
    // picks one up shows a stray value where zero is expected.
    std::vector<std::uint8_t> LegacyCard(std::uint32_t code, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
        std::vector<std::uint8_t> l(kLegacyCardSize, 0);
        l[0] = 192;
        l[1] = 168;
        l[2] = 1;
        l[3] = 10;  // GateIP1
        // Ports are stored high byte first: 0x17, 0x71 is 0x1771, or 6001. The other numbers are
        // low byte first, as ProgID below shows.
        l[22] = 0x17;
        l[23] = 0x71;  // PortLoc 6001
        std::memcpy(&l[285], &code, 4);
        l[289] = a;
        l[290] = b;
        l[291] = c;
        l[292] = 0x19;  // Flags
        l[293] = 3;
        l[294] = 5;  // Relay
        l[295] = 50;
        l[296] = 0;  // BalCritical
        std::memcpy(&l[297], "*100#", 5);
        std::memcpy(&l[333], "89001234567", 11);
        l[345] = 30;
        l[347] = 40;  // TimeEth, TimeGsm
        l[349] = 0xEE;
        l[350] = 0xEE;
        l[351] = 0xEE;
        l[352] = 0xEE;  // not read
        std::memcpy(&l[353], "N17", 3);
        std::memcpy(&l[364], "\xCE\xE1\xFA\xE5\xEA\xF2", 6);  // "Объект" in Windows-1251
        double edit = 45000.75, prog = 45001.5;
        std::memcpy(&l[664], &edit, 8);
        std::memcpy(&l[672], &prog, 8);
        l[680] = 0x2B;
        l[681] = 0x1A;  // ProgID
        l[682] = 0x34;
        l[683] = 0x12;  // PrevProgID
        l[684] = 3;     // UseSim
        std::memcpy(&l[720], "SIM2", 4);
        l[745] = 1;  // Version
        l[746] = 0xEE;
        l[747] = 0xEE;                   // not read
        l[748] = 1;                      // BalEnable
        std::memset(&l[749], 0xEE, 35);  // not read
        return l;
    }

    std::unique_ptr<CardTables> db_;
    std::vector<std::string> reports_;
    ErrorReport report_;
};

TEST_F(CardFileTest, SaveThenLoadGivesTheSameBytes) {
    db_->cards[0] = MakeCard(5, 45000.5, "\xD1\xEA\xEB\xE0\xE4");
    // The last slot and the largest 32-bit code, so an off-by-one in the count or a signed
    // conversion would show.
    db_->cards[8999] = MakeCard(4294967295u);
    db_->templ = MakeTemplateCard(MakeCard(7));
    SetPort(db_->templ.PortLoc, 7000);
    ASSERT_TRUE(SaveCardFile(kDatabaseFileName, db_->cards.data(), kCardSlots, db_->templ, report_));
    // 9000 cards and one template make 9001 * 789 bytes; empty slots are written too, so a card
    // keeps its slot number.
    EXPECT_EQ(fs::file_size(kDatabaseFileName), 7101789u);

    auto loaded = std::make_unique<CardTables>();
    ASSERT_TRUE(LoadCardFile(kDatabaseFileName, loaded->cards.data(), kCardSlots, loaded->templ));
    EXPECT_EQ(std::memcmp(loaded.get(), db_.get(), sizeof(CardTables)), 0);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(CardFileTest, SizesThatFitNeitherLayoutChangeNothing) {
    MarkAllSlots();
    // These sizes sit beside valid ones: 352 is one short of a legacy template, 790 is one over a
    // current template, and 2368 is one over three current records. An empty file is refused as
    // well.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{352}, std::size_t{790}, std::size_t{789 * 3 + 1}}) {
        std::vector<char> bytes(size, 1);
        WriteBytes("odd.9KT", bytes.data(), bytes.size());
        EXPECT_FALSE(LoadCardFile("odd.9KT", db_->cards.data(), kCardSlots, db_->templ)) << size;
        EXPECT_EQ(+db_->cards[0].KodUoo, 900000u) << size;
        EXPECT_EQ(+db_->templ.KodUoo, 424242u) << size;
    }
}

TEST_F(CardFileTest, TemplateOnlyFilesLoadNoCards) {
    MarkAllSlots();
    SettingsEntry_v20 t = MakeTemplateCard(MakeCard(1));
    t.RCControl = 33;
    WriteBytes("cur.9KT", &t, kCardSize);
    ASSERT_TRUE(LoadCardFile("cur.9KT", db_->cards.data(), kCardSlots, db_->templ));
    EXPECT_EQ(db_->templ.RCControl, 33);
    // A file without cards replaces the template only. The loader does not clear slots the file
    // does not cover, so a caller wanting an empty table must clear it first.
    EXPECT_EQ(+db_->cards[0].KodUoo, 900000u);

    MarkAllSlots();
    std::vector<std::uint8_t> legacyTemplate(kLegacyTemplateSize, 0);
    // Offset 284 is RCControl in the legacy template, the byte just before the device code at 285.
    legacyTemplate[284] = 44;
    WriteBytes("leg.9KT", legacyTemplate.data(), legacyTemplate.size());
    ASSERT_TRUE(LoadCardFile("leg.9KT", db_->cards.data(), kCardSlots, db_->templ));
    EXPECT_EQ(db_->templ.RCControl, 44);
    EXPECT_EQ(+db_->templ.KodUoo, 0u);
    EXPECT_EQ(+db_->cards[0].KodUoo, 900000u);
}

TEST_F(CardFileTest, SizeFittingBothLayoutsIsReadAsLegacy) {
    // 426,849 = 789 * 541 = 784 * 544 + 353
    std::vector<std::uint8_t> bytes(426849, 0);
    auto card = LegacyCard(77, 1, 0, 0);
    std::memcpy(bytes.data(), card.data(), card.size());
    WriteBytes("both.9KT", bytes.data(), bytes.size());
    ASSERT_TRUE(LoadCardFile("both.9KT", db_->cards.data(), kCardSlots, db_->templ));
    EXPECT_EQ(+db_->cards[0].KodUoo, 77u);
    EXPECT_EQ(db_->cards[0].Cord[0], 1);
    EXPECT_EQ(std::string(db_->cards[0].NCard), "N17");  // legacy offset 353, not 358
    std::uint32_t tail;
    std::memcpy(&tail, db_->cards[543].ImageTail, 4);
    // Read as legacy the file holds 544 cards, so slot 543 is the last one, and conversion wrote
    // the slot index into its ImageTail. Read as current it would hold only 540 cards and a
    // template.
    EXPECT_EQ(tail, 543u);
}

TEST_F(CardFileTest, LegacyCardIsConvertedFieldByField) {
    auto l = LegacyCard(1234, 0x05, 0x04, 0x02);
    SettingsEntry_v20 c = ConvertLegacyCard(l.data(), 17);
    EXPECT_EQ(c.GateIP1[0], 192);
    EXPECT_EQ(GetPort(c.PortLoc), 6001);
    EXPECT_EQ(+c.KodUoo, 1234u);
    // From the masks 0x05, 0x04 and 0x02: loop 1 has only a set and gives 1, loop 2 has only c and
    // gives 4, loop 3 has both a and b and gives 3.
    const std::uint8_t cord[6] = {1, 4, 3, 0, 0, 0};
    EXPECT_EQ(std::memcmp(c.Cord, cord, 6), 0);
    EXPECT_EQ(c.Flags, 0x19);
    EXPECT_EQ(c.Relay[0], 3);
    EXPECT_EQ(c.Relay[1], 5);
    EXPECT_EQ(c.ZumProf, 0);
    EXPECT_EQ(+c.BalCritical, 50);
    EXPECT_EQ(CardText(c.BalCodeSim1), "*100#");
    EXPECT_EQ(CardText(c.BalPhoneSim2), "89001234567");
    EXPECT_EQ(+c.TimeEth, 30);
    EXPECT_EQ(+c.TimeGsm, 40);
    EXPECT_EQ(c.TimePass, 0);
    EXPECT_EQ(CardText(c.NCard), "N17");
    EXPECT_EQ(CardText(c.Object), "\xCE\xE1\xFA\xE5\xEA\xF2");
    EXPECT_DOUBLE_EQ(+c.EditDate, 45000.75);
    EXPECT_DOUBLE_EQ(+c.ProgDate, 45001.5);
    EXPECT_EQ(+c.ProgID, 0x1A2B);
    EXPECT_EQ(+c.PrevProgID, 0x1234);
    EXPECT_EQ(c.UseSim, 3);
    EXPECT_EQ(CardText(c.SIM2_ID), "SIM2");
    EXPECT_EQ(c.Version, 1);
    EXPECT_EQ(c.BalEnable, 1);
    std::uint32_t tail;
    std::memcpy(&tail, c.ImageTail, 4);
    // The second argument of the conversion, the slot index, ends up in ImageTail.
    EXPECT_EQ(tail, 17u);
    for (std::uint8_t b : c.Reserved1) EXPECT_EQ(b, 0);
    for (std::uint8_t b : c.Reserved2) EXPECT_EQ(b, 0);
}

// Covers all eight combinations: a and b together give 3, a alone 1, b alone 2. The c bit counts
// only when both others are clear, and then gives 4.
TEST_F(CardFileTest, LoopBitmasksDecodeByPrecedence) {
    struct Case {
        std::uint8_t a, b, c, expected;
    };
    const Case cases[] = {{1, 1, 0, 3}, {1, 1, 1, 3}, {1, 0, 0, 1}, {1, 0, 1, 1},
                          {0, 1, 0, 2}, {0, 1, 1, 2}, {0, 0, 1, 4}, {0, 0, 0, 0}};
    for (const Case& k : cases) {
        // Shifting by 5 puts each flag in the bit of loop 6, which is decoded into Cord[5].
        auto l = LegacyCard(1, k.a << 5, k.b << 5, k.c << 5);  // loop 6
        SettingsEntry_v20 c = ConvertLegacyCard(l.data(), 0);
        EXPECT_EQ(c.Cord[5], k.expected) << int(k.a) << int(k.b) << int(k.c);
    }
}

TEST_F(CardFileTest, MoreCardsThanCapacityTakeTemplateFromTheEnd) {
    const int n = 9001;
    std::vector<SettingsEntry_v20> cards(n + 1, EmptyCard());
    for (int i = 0; i < n; ++i) cards[i] = MakeCard(i + 1);
    cards[n] = MakeTemplateCard(MakeCard(1));
    cards[n].RCControl = 99;
    WriteBytes("big.9KT", cards.data(), cards.size() * kCardSize);
    ASSERT_TRUE(LoadCardFile("big.9KT", db_->cards.data(), kCardSlots, db_->templ));
    // The table has 9000 slots, so card 9001 is dropped. The template must still come from the end
    // of the file; the record right after the last slot loaded would be that dropped card.
    EXPECT_EQ(+db_->cards[8999].KodUoo, 9000u);
    EXPECT_EQ(db_->templ.RCControl, 99);
}

TEST_F(CardFileTest, ShortReadsReportFalse) {
    MarkAllSlots();
    // The stream promises three cards and a template but ends inside card 2.
    std::vector<SettingsEntry_v20> cards(2, MakeCard(8));
    // One whole card and 100 bytes of the next, while the call below announces four records.
    std::string data(reinterpret_cast<const char*>(cards.data()), kCardSize + 100);
    std::istringstream in(data);
    EXPECT_FALSE(LoadCardStream(in, 4 * kCardSize, db_->cards.data(), kCardSlots, db_->templ));
    // Cards go straight into the caller's table, so after a false result it may be partly
    // overwritten. Slot 1, where the cut falls, is left unchecked.
    EXPECT_EQ(+db_->cards[0].KodUoo, 8u);  // read before the cut
    EXPECT_EQ(+db_->cards[2].KodUoo, 900002u);
    EXPECT_EQ(+db_->templ.KodUoo, 424242u);

    // A legacy stream cut in its template.
    std::string legacy(kLegacyCardSize + 100, '\0');
    std::istringstream in2(legacy);
    EXPECT_FALSE(LoadCardStream(in2, kLegacyCardSize + kLegacyTemplateSize, db_->cards.data(), kCardSlots, db_->templ));
    // The template is replaced only once it has been read in full.
    EXPECT_EQ(+db_->templ.KodUoo, 424242u);
}

TEST_F(CardFileTest, ExistingFileThatCannotBeReadIsAnError) {
    // A directory exists under the name but cannot be read as a file. That throws, unlike a wrong
    // size, which only returns false.
    fs::create_directory(kDatabaseFileName);
    EXPECT_THROW(LoadCardFile(kDatabaseFileName, db_->cards.data(), kCardSlots, db_->templ), CardFileError);
}

TEST_F(CardFileTest, UnwritableTargetKeepsPreviousFileAndReportsOnce) {
    db_->cards[0] = MakeCard(1);
    ASSERT_TRUE(SaveCardFile("keep.9KT", db_->cards.data(), kCardSlots, db_->templ, report_));
    auto before = ReadBytes("keep.9KT");

    db_->cards[0] = MakeCard(2);
    EXPECT_FALSE(SaveCardFile("no-such-folder/x.9KT", db_->cards.data(), kCardSlots, db_->templ, report_));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0], "Ошибка|Ошибка записи на диск");

    // A folder standing where the file should be: the rename fails, no temporary file stays.
    fs::create_directory("dir.9KT");
    EXPECT_FALSE(SaveCardFile("dir.9KT", db_->cards.data(), kCardSlots, db_->templ, report_));
    EXPECT_EQ(reports_.size(), 2u);
    EXPECT_EQ(ReadBytes("keep.9KT"), before);
    int entries = 0;
    for (auto& e : fs::directory_iterator(".")) {
        (void)e;
        ++entries;
    }
    // Counting the entries shows that neither failed save left a temporary file behind.
    EXPECT_EQ(entries, 2);                 // keep.9KT and dir.9KT
    EXPECT_EQ(+db_->cards[0].KodUoo, 2u);  // memory untouched
}

TEST_F(CardFileTest, DiskFullMidWriteKeepsPreviousFile) {
    db_->cards[0] = MakeCard(1);
    ASSERT_TRUE(SaveCardFile(kDatabaseFileName, db_->cards.data(), kCardSlots, db_->templ, report_));
    auto before = ReadBytes(kDatabaseFileName);

    db_->cards[0] = MakeCard(2);
    bool ok;
    {
        // The limit falls inside card 127, since 126 cards take 99,414 bytes, so the save fails
        // after part of the data is written. The block keeps the limit to this one call.
        FileSizeLimit full(100000);
        ok = SaveCardFile(kDatabaseFileName, db_->cards.data(), kCardSlots, db_->templ, report_);
    }

    EXPECT_FALSE(ok);
    EXPECT_EQ(reports_.size(), 1u);
    // The old contents survive because new data does not go into the existing file directly; one
    // directory entry means the partial file is gone too.
    EXPECT_EQ(ReadBytes(kDatabaseFileName), before);
    int entries = 0;
    for (auto& e : fs::directory_iterator(".")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(CardFileTest, SaveKeepsPermissionsAndLinks) {
    ASSERT_TRUE(SaveCardFile("real.9KT", db_->cards.data(), 1, db_->templ, report_));
    fs::permissions("real.9KT", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.9KT", kDatabaseFileName);
    db_->cards[0] = MakeCard(3);
    // Saving goes through the link. Renaming a new file onto the link's own name would replace the
    // link and leave real.9KT with the old card, and a newly created file has to be given the old
    // permissions.
    ASSERT_TRUE(SaveCardFile(kDatabaseFileName, db_->cards.data(), 1, db_->templ, report_));
    EXPECT_TRUE(fs::is_symlink(kDatabaseFileName));
    EXPECT_EQ(fs::status("real.9KT").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SettingsEntry_v20 one, templ;
    ASSERT_TRUE(LoadCardFile("real.9KT", &one, 1, templ));
    EXPECT_EQ(+one.KodUoo, 3u);
}

}  // namespace
