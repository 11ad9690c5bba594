// verify, program --verify and merge --dry-run of uoo9kt-cli, the device ones
// against uoo9kt-sim.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "cli_test.h"
#include "db/storage/card_file.h"
#include "db/card/day_count.h"
#include "device/device_texts.h"
#include "support/sim_process.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

// Runs the CLI as a separate process against a simulated device and checks its exit status, its
// text and the files it leaves. Before each test one card goes into slot 3 of db_ and from there
// to disk; the CLI reads the disk, so an edit to db_ counts once SaveDb() has run. Exit status 0
// stands for agreement or success, 1 for a difference or a failure, 2 for a wrong command line.
class CliVerifyTest : public CliTest {
protected:
    void SetUp() override {
        // The base goes first: SaveDb() writes into the current folder, which the base makes
        // fresh.
        CliTest::SetUp();
        db_->cards[3] = VerifiedCard();
        SaveDb();
    }
};

TEST_F(CliVerifyTest, ProgramThenVerifyAgreesAndEachChangedFieldIsNamed) {
    SimProcess sim(UOO9KT_SIM, {"--no-pacing"});
    const ProcessResult program = Cli({"program", "777", "--port", sim.Path(), "--verify"});
    ASSERT_EQ(program.status, 0) << program.err;
    // The first five characters hold the stamp, parsed as hexadecimal in a later test. The length
    // is asserted first because substr(5) throws on shorter output, and it is taken from the
    // string since Cyrillic letters need two bytes each in UTF-8.
    ASSERT_EQ(program.out.size(), 5u + std::string("Совпадает\n").size()) << program.out;
    EXPECT_EQ(program.out.substr(5), "Совпадает\n");
    EXPECT_EQ(sim.Count("tx end"), 1);

    const ProcessResult same = Cli({"verify", "777", "--port", sim.Path()});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "Совпадает\n");

    // The card changes after programming; the device keeps what it was given.
    db_ = LoadDb();
    // The edits start from the reloaded file because program has stamped the card there; saving
    // the older tables would undo that. The reference is taken after the reload, which frees the
    // tables db_ held before.
    SettingsEntry_v20& c = db_->cards[3];
    SetPort(c.PortLoc, 6005);
    SetCardText(c.APN1, "internet.beeline.ru");
    c.Cord[2] = 0;
    SetCardText(c.Pin2, "9999");  // still not in use
    SaveDb();
    const ProcessResult differ = Cli({"verify", "777", "--port", sim.Path()});
    EXPECT_EQ(differ.status, 1) << differ.err;
    // The device's value stands left of the slash, the card's right. Four fields were edited but
    // three lines are due: Pin2 is not in use, so its change is no difference.
    EXPECT_EQ(differ.out,
              "PortLoc: 6001 / 6005\n"
              "APN1: internet / internet.beeline.ru\n"
              "Cord: [1,2,3,4,0,0] / [1,2,0,4,0,0]\n");
    const ProcessResult json = Cli({"verify", "777", "--port", sim.Path(), "--json"});
    EXPECT_EQ(json.status, 1) << json.err;
    EXPECT_EQ(json.out,
              "{\"KodUoo\": 777, \"Equal\": false, \"Differences\": ["
              "{\"Field\": \"PortLoc\", \"Device\": 6001, \"Card\": 6005}, "
              "{\"Field\": \"APN1\", \"Device\": \"internet\", \"Card\": \"internet.beeline.ru\"}, "
              "{\"Field\": \"Cord\", \"Device\": [1,2,3,4,0,0], \"Card\": [1,2,0,4,0,0]}]}\n");

    // A card for the other firmware generation differs in that too.
    db_->cards[3].Version = 1;
    SaveDb();
    const ProcessResult generation = Cli({"verify", "777", "--port", sim.Path()});
    EXPECT_EQ(generation.status, 1);
    // The earlier edits still differ, so Version is one line among several; the leading line break
    // ties the match to the start of a line.
    EXPECT_NE(generation.out.find("\nVersion: 2 / 1\n"), std::string::npos) << generation.out;
}

TEST_F(CliVerifyTest, AFailedReadOrAnUnknownCardIsAFailure) {
    const std::vector<char> before = ReadBytes(kDatabaseFileName);
    const ProcessResult unknown = Cli({"verify", "778", "--port", "/dev/null"});
    // A difference also exits with 1; a script recognises this failure by the empty output and the
    // text on stderr.
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err, "");

    SimProcess sim(UOO9KT_SIM, {"--no-pacing", "--fault", "announce-error"});
    const ProcessResult read = Cli({"verify", "777", "--port", sim.Path()});
    EXPECT_EQ(read.status, 1);
    EXPECT_NE(read.err.find(ReadFailedText(kReasonReadDeviceError)), std::string::npos) << read.err;
    EXPECT_EQ(ReadBytes(kDatabaseFileName), before);
}

TEST_F(CliVerifyTest, ProgramVerifyFailsWhenTheReadBackFailsButKeepsTheStamp) {
    SimProcess sim(UOO9KT_SIM, {"--no-pacing", "--fault", "damaged-byte"});
    const ProcessResult program = Cli({"program", "777", "--port", sim.Path(), "--verify"});
    EXPECT_EQ(program.status, 1);
    // std::stoul below throws on empty output, hence the assertion. Exactly five characters also
    // means that no verdict line follows the stamp.
    ASSERT_GE(program.out.size(), 5u);
    EXPECT_EQ(program.out.size(), 5u) << program.out;
    EXPECT_NE(program.err, "");
    // The device took the image: the card records it whatever the read-back says.
    const auto stamped = static_cast<std::uint16_t>(std::stoul(program.out, nullptr, 16));
    EXPECT_EQ(std::uint16_t{LoadDb()->cards[3].ProgID}, stamped);
    EXPECT_GT(double{LoadDb()->cards[3].ProgDate}, 45000.0);
    // Yet it was not read back: the card still needs programming, and diff says why.
    EXPECT_NE(Cli({"list", "--json"}).out.find("\"state\": \"verify_failed\""), std::string::npos);
    const ProcessResult diff = Cli({"diff", "777"});
    EXPECT_EQ(diff.status, 1);
    EXPECT_NE(diff.out.find(" прибор не совпал с карточкой: его не удалось считать\n"), std::string::npos) << diff.out;
    EXPECT_EQ(diff.out.find("Изменений после программирования нет"), std::string::npos) << diff.out;
}

// Three codes give the three outcomes: 5 is in the other file alone and is added, 777 is in both
// and the later EditDate wins, 4000000000 is in the database alone and stays.
TEST_F(CliVerifyTest, MergeDryRunListsWhatTheMergeThenDoesAndWritesNothing) {
    auto other = std::make_unique<CardTables>();
    other->cards[0] = db_->cards[3];
    other->cards[0].EditDate = DayCountFromLocal({2024, 5, 6, 7, 8, 9, 0});
    SetCardText(other->cards[0].Object, "newer");
    other->cards[1] = db_->cards[3];
    other->cards[1].KodUoo = 5;
    other->cards[1].EditDate = DayCountFromLocal({2023, 1, 2, 3, 4, 5, 0});
    db_->cards[3].EditDate = DayCountFromLocal({2023, 1, 1, 0, 0, 0, 0});
    db_->cards[8] = db_->cards[3];
    db_->cards[8].KodUoo = 4000000000u;
    db_->cards[8].EditDate = DayCountFromLocal({2022, 2, 2, 2, 2, 2, 0});
    SaveDb();
    ErrorReport none = [](const std::string&, const std::string&) {};
    ASSERT_TRUE(SaveCardFile("other.9KT", other->cards.data(), kCardSlots, other->templ, none));
    WriteBytes("DB_BACKUP.BAK", "old backup", 10);
    const std::vector<char> database = ReadBytes(kDatabaseFileName);
    const std::vector<char> backup = ReadBytes("DB_BACKUP.BAK");

    const ProcessResult preview = Cli({"merge", "other.9KT", "--dry-run"});
    ASSERT_EQ(preview.status, 0) << preview.err;
    // Columns are code, outcome, date in the database and date in the file, with an empty column
    // where that side lacks the card. Rows follow the numeric code: as text, 4000000000 would come
    // before 5. A time of midnight is not printed.
    EXPECT_EQ(preview.out,
              "5\tдобавлена\t\t02.01.2023 03:04:05\n"
              "777\tиз файла\t01.01.2023\t06.05.2024 07:08:09\n"
              "4000000000\tоставлена\t02.02.2022 02:02:02\t\n");
    EXPECT_EQ(ReadBytes(kDatabaseFileName), database);
    EXPECT_EQ(ReadBytes("DB_BACKUP.BAK"), backup);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 3);

    const ProcessResult merge = Cli({"merge", "other.9KT"});
    ASSERT_EQ(merge.status, 0) << merge.err;
    const auto merged = LoadDb();
    // The merge packs the cards from slot 0 in the order the preview listed them, so old slots 3
    // and 8 end up as 1 and 2. The winning 777 is taken whole, byte for byte, not field by field.
    EXPECT_EQ(std::memcmp(&merged->cards[0], &other->cards[1], kCardSize), 0);
    EXPECT_EQ(std::memcmp(&merged->cards[1], &other->cards[0], kCardSize), 0);
    EXPECT_EQ(std::memcmp(&merged->cards[2], &db_->cards[8], kCardSize), 0);
    EXPECT_FALSE(IsSlotInUse(merged->cards[3]));

    EXPECT_EQ(Cli({"merge", "missing.9KT", "--dry-run"}).status, 1);
    EXPECT_EQ(Cli({"list", "--dry-run"}).status, 2);
    EXPECT_EQ(Cli({"read", "--verify"}).status, 2);
}

}  // namespace
