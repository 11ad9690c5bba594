// uoo9kt-cli apply: cards in bulk from CSV or JSON, every problem listed at
// once, nothing written until every row passes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_test.h"
#include "db/storage/card_database.h"
#include "db/storage/card_file.h"
#include "db/card/card_fields.h"
#include "db/storage/database_ops.h"
#include "support/card_files.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

// A line end at the very end of the text adds no empty entry, so the size is the number of lines
// printed, and an empty text gives 0.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each test starts with a database file that holds card 700 in slot 3 and a filled template. The
// commands work on the file, so a test that changes db_ afterwards has to call SaveDb again.
class CliApplyTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // Slot 3 leaves free slots on both sides, so a test can see new cards go round a taken
        // one.
        db_->cards[3] = RealisticCard(700, 0x70);
        db_->templ = CompanyTemplate();
        SaveDb();
    }
    // The size is passed along, so a text with zero bytes in it is written whole.
    void Write(const fs::path& file, const std::string& text) { WriteBytes(file, text.data(), text.size()); }
    ProcessResult Apply(std::vector<std::string> args) {
        args.insert(args.begin(), "apply");
        return Cli(args);
    }
    // The database as the test wrote it, and no backup beside it.
    void ExpectNothingWritten(const std::vector<char>& before) {
        // The bytes must be read after the last SaveDb and before the command under test. A backup
        // left by an earlier apply would fail the second check, so a test has to remove it first.
        EXPECT_EQ(ReadBytes(kDatabaseFileName), before);
        EXPECT_FALSE(fs::exists(kBackupFileName));
    }
};

TEST_F(CliApplyTest, FiveHundredNewCardsWithThreeBadRows) {
    // Entry i holds code 100 + i and lands in file row i + 2, as the header is row 1. So entry 10
    // is code 110 in row 12, and code 150 stands in row 52.
    std::vector<std::string> lines = NewCardLines(500, 100);
    const std::vector<std::string> good = lines;
    lines[10] = "110;N110;Магазин;ул. Ленина;3;12;2000;1;2";     // a PIN of two digits
    lines[200] = "900;N300;Магазин;ул. Ленина;3;1200;2200;1;2";  // a code outside the console's ranges
    lines[499] = "150;N599;Магазин;ул. Ленина;3;1499;2499;1;2";  // the code of row 52 again
    Write("cards.csv", NewCardsCsv(lines));
    const auto before = ReadBytes(kDatabaseFileName);

    const ProcessResult dry = Apply({"cards.csv", "--dry-run"});
    EXPECT_EQ(dry.status, 1);
    const std::vector<std::string> problems = Lines(dry.err);
    ASSERT_EQ(problems.size(), 3u) << dry.err;
    EXPECT_EQ(problems[0],
              "строка 12 (код 110): Ошибочные данные в полях: PIN1; *Номера портов должны быть от 5000 до 65535; "
              "*PIN-коды должны быть 4х-значные");
    // The message goes on after these words; only its start is compared.
    const std::string codeRanges = "строка 202 (код 900): Ошибочные данные в полях: Код УО; В зависимости";
    EXPECT_EQ(problems[1].substr(0, codeRanges.size()), codeRanges);
    EXPECT_EQ(problems[2], "строка 501 (код 150): код 150 уже есть в строке 52");
    // One line for each different code: 500 rows less the one that repeats code 150. The two rows
    // with bad values are listed all the same.
    EXPECT_EQ(Lines(dry.out).size(), 499u);
    EXPECT_EQ(Lines(dry.out)[0], "100\tновая");
    // The apply itself refuses the same way, and writes nothing either.
    const ProcessResult refused = Apply({"cards.csv"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, dry.err);
    ExpectNothingWritten(before);

    Write("cards.csv", NewCardsCsv(good));
    const ProcessResult applied = Cli({"apply", "cards.csv"});
    ASSERT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out, "Новых: 500, изменённых: 0, без изменений: 0\n");
    const auto after = LoadDb();
    int inUse = 0;
    for (const SettingsEntry_v20& card : after->cards) inUse += IsSlotInUse(card) ? 1 : 0;
    // The 500 new cards and card 700 from SetUp.
    EXPECT_EQ(inUse, 501);
    // The first free slots, in row order, around the card already in slot 3.
    EXPECT_EQ(+after->cards[0].KodUoo, 100u);
    // Codes 100 to 102 fill slots 0 to 2, so 103 passes over slot 3 into slot 4. From there on the
    // code is the slot plus 99, which puts 599 in slot 500.
    EXPECT_EQ(+after->cards[4].KodUoo, 103u);
    EXPECT_EQ(+after->cards[500].KodUoo, 599u);
    EXPECT_EQ(CardText(after->cards[500].NCard), "N599");
    // The backup holds the database as it was.
    EXPECT_EQ(ReadBytes(kBackupFileName), before);
}

// Each card as show --json prints it, edited and applied back, is what show --json prints then.
TEST_F(CliApplyTest, ShowJsonEditedAndAppliedBackIsTheEdit) {
    db_->cards[0] = RealisticCard(10, 0x01);
    db_->cards[1] = RealisticCard(32005, 0x02);
    db_->cards[1].UseSim = 2;
    db_->cards[1].Version = 1;
    // Gives this card programming data of its own: the edit must leave the date and the ID as they
    // are, yet turn the card's state to changed.
    db_->cards[1].ProgDate = 44500.5;
    db_->cards[1].ProgID = 0xBEEF;
    db_->cards[2] = RealisticCard(288000, 0x03);
    db_->cards[2].Cord[0] = 5;
    db_->cards[2].Cord[3] = 6;
    SaveDb();
    const ProcessResult list = Cli({"list", "--json"});
    ASSERT_EQ(list.status, 0);
    nlohmann::json cards = nlohmann::json::parse(list.out);
    // The three cards set above and the one SetUp put in slot 3.
    ASSERT_EQ(cards.size(), 4u);

    // n runs from 1 to 4, which keeps the edits valid and different for each card: PINs 9811 to
    // 9814, ports 50001 to 50004, last MAC bytes 11 to 14.
    int n = 0;
    for (nlohmann::json& card : cards) {
        ++n;
        // The quotes have to survive JSON escaping on the way in and on the way out.
        card["Object"] = "Объект \"" + std::to_string(n) + "\"; отдел";
        card["Remark"] = "";
        card["Pin1"] = "98" + std::to_string(10 + n);
        card["GateIP2"] = "10.20.30." + std::to_string(n);
        card["Mac"] = "00:0A:0B:0C:0D:" + std::to_string(10 + n);
        card["PortRem2"] = 50000 + n;
        card["Ip1Gsm"] = "1.2.3." + std::to_string(n);
        // The braces make a JSON array of two numbers, one for each output.
        card["Relay"] = {n % 7, 6};
        card["RCControl"] = 200 + n;
        card["Flags"] = 1 | 16;
        card["TimeGsm"] = 40;
        card["UseSim"] = 3;  // the PIN1 given needs SIM 1 in use
    }
    Write("cards.json", cards.dump(1));
    const ProcessResult applied = Apply({"cards.json"});
    ASSERT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out, "Новых: 0, изменённых: 4, без изменений: 0\n");
    for (nlohmann::json& edited : cards) {
        const ProcessResult shown = Cli({"show", std::to_string(edited["KodUoo"].get<std::uint32_t>()), "--json"});
        ASSERT_EQ(shown.status, 0);
        nlohmann::json now = nlohmann::json::parse(shown.out);
        // The change date is the apply's; the programming date and IDs stay the card's own.
        EXPECT_NE(now["EditDate"], edited["EditDate"]);
        now.erase("EditDate");
        edited.erase("EditDate");
        edited.erase("state");  // list --json adds it; the apply reads past it
        // The whole objects are compared, so a field that the apply altered by the way fails here
        // just as an edited one does.
        EXPECT_EQ(now, edited) << now.dump();
    }
    // The programmed card was changed: its device must be programmed again.
    EXPECT_EQ(nlohmann::json::parse(Cli({"list", "--json"}).out)[1]["state"], "changed");
    // Applied once more, nothing changes and nothing is written.
    fs::remove(kBackupFileName);
    // Read after the first apply, so these are the bytes of the edited database. The backup of
    // that apply is removed because ExpectNothingWritten wants none.
    const auto before = ReadBytes(kDatabaseFileName);
    const ProcessResult again = Apply({"cards.json"});
    // The file still has the old EditDate, while the stored cards have the date of the first
    // apply. That all 4 count as unchanged shows that a different EditDate alone is no change.
    EXPECT_EQ(again.out, "Новых: 0, изменённых: 0, без изменений: 4\n");
    ExpectNothingWritten(before);
}

TEST_F(CliApplyTest, DryRunNamesEachChangeAndWritesNothing) {
    Write("change.csv", "KodUoo,Object,Pin1,PortLoc\n700,Склад,5555,6001\n701,,,\n");
    const auto before = ReadBytes(kDatabaseFileName);
    const ProcessResult dry = Apply({"change.csv", "--dry-run"});
    EXPECT_EQ(dry.status, 1);  // the new card 701 has no card number
    // The changes do not follow the columns: Pin1 comes first although the file gives Object
    // before it. Both PIN values are masked, so the line tells that the PIN changes but not from
    // what or to what.
    EXPECT_EQ(dry.out, "700\tизменена\tPin1: •••• → ••••\tObject: Магазин №700 → Склад\n701\tновая\n");
    ExpectNothingWritten(before);

    Write("change.csv", "KodUoo,Object\n700,Склад\n");
    const ProcessResult json = Apply({"change.csv", "--dry-run", "--json"});
    EXPECT_EQ(json.status, 0);
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["Changed"], 1);
    // The row with the problem is gone, so the status is 0, but a dry run still reports nothing as
    // applied.
    EXPECT_EQ(document["Applied"], false);
    EXPECT_EQ(document["Rows"][0]["Changes"][0],
              nlohmann::json::parse(R"({"Field": "Object", "Before": "Магазин №700", "After": "Склад"})"));
    ExpectNothingWritten(before);
}

// A row that says how the SIMs stand is taken at its word: a PIN2 with
// UseSim 1 is a problem and SIM 2 stays off; without the column the PIN puts
// SIM 2 in use. The rows differ in that column alone.
TEST_F(CliApplyTest, ARowsOwnUseSimDecidesWhetherItsPin2PutsSim2InUse) {
    // SIM 1 alone at the start, so a UseSim of 3 afterwards can only come from the apply.
    db_->cards[3].UseSim = 1;
    const struct {
        const char* file;
        int status;
        const char* out;
        const char* err;
        std::uint8_t useSim;
    } cases[] = {
        {"KodUoo;NCard;UseSim;Pin1;Pin2\n700;N700;1;1234;5678\n", 1, "700\tизменена\tPin2: •••• → ••••\n",
         "строка 2 (код 700): PIN2 задан, а SIM 2 не используется (UseSim 1)\n", 1},
        {"KodUoo;NCard;Pin1;Pin2\n700;N700;1234;5678\n", 0, "700\tизменена\tPin2: •••• → ••••\tUseSim: 1 → 3\n", "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Written again for each case, so that no case starts from what the one before it stored.
        SaveDb();
        Write("sims.csv", c.file);
        const ProcessResult dry = Apply({"sims.csv", "--dry-run"});
        EXPECT_EQ(dry.status, c.status);
        // A refused row still has its changes listed: the first case expects the Pin2 line
        // together with status 1.
        EXPECT_EQ(dry.out, c.out);
        EXPECT_EQ(dry.err, c.err);
        const ProcessResult applied = Apply({"sims.csv"});
        EXPECT_EQ(applied.status, c.status) << applied.err;
        // A refused apply leaves the stored 1, an accepted one writes 3, which means both SIMs.
        EXPECT_EQ(+LoadDb()->cards[3].UseSim, c.useSim);
    }
}

TEST_F(CliApplyTest, BadFilesGetAClearMessageAndChangeNothing) {
    const std::string header = "KodUoo;NCard;Object\n";
    struct Case {
        const char* name;
        // A std::string because the binary case has zero bytes inside and gives its length, 20,
        // itself. Its literal is split after \x7F, since the E that follows would be read as one
        // more hex digit.
        std::string bytes;
        std::string message;
    };
    // The limits are tried one step over: 100 characters where 99 fit, 256 where 255 is the
    // highest. In the last case character 17 is the closing brace right after the comma, the first
    // place where the text stops being JSON.
    const Case cases[] = {
        {"empty", "", "cards.csv: файл пуст"},
        {"header only", "\xEF\xBB\xBFKodUoo;NCard;Object\r\n", "cards.csv: в файле нет строк с карточками"},
        {"too long", header + "701;N701;" + std::string(100, 'x') + "\n",
         "строка 2 (код 701): слишком длинный текст в поле «Наименование объекта» (Object): символов 100, а "
         "помещается не больше 99"},
        {"out of range", "KodUoo;RCControl\n700;256\n",
         "строка 2 (код 700): RCControl: ожидается целое число от 0 до 255, а не «256»"},
        {"wrong kind", "KodUoo;GateIP1\n700;192.168.1\n",
         "строка 2 (код 700): GateIP1: ожидается IP-адрес вида 192.168.1.10, а не «192.168.1»"},
        {"code twice", "KodUoo;Object\n700;a\n700;b\n", "строка 3 (код 700): код 700 уже есть в строке 2"},
        {"more columns", header + "700;N;a;b\n", "строка 2 (код 700): в строке 4 полей, а в заголовке 3"},
        {"fewer columns", header + "700;N\n", "строка 2 (код 700): в строке 2 полей, а в заголовке 3"},
        {"unknown column", "KodUoo;Colour\n700;red\n", "строка 1: неизвестный столбец «Colour»"},
        {"no code column", "NCard\nN1\n", "строка 1: нет столбца KodUoo: по нему узнаётся карточка"},
        {"open quote", header + "700;\"N;a\n", "строка 2: кавычка не закрыта до конца файла"},
        {"binary",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                     20),
         "cards.csv: файл не текстовый (в нём есть нулевые байты)"},
        {"not json", "[{\"KodUoo\": 700,}]",
         "cards.csv: файл не читается как JSON: ошибка (строка 1 файла, символ 17)"},
    };
    // Read once for all the cases, as none of them may change the file.
    const auto before = ReadBytes(kDatabaseFileName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name ends in .csv in every case, so the JSON one also shows that the content, not
        // the name, decides how a file is read.
        Write("cards.csv", c.bytes);
        const ProcessResult r = Apply({"cards.csv"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message + "\n");
        EXPECT_EQ(r.out, "");
        ExpectNothingWritten(before);
    }
}

TEST_F(CliApplyTest, AHundredMegabyteFileIsRefusedUnread) {
    {
        // The inner scope closes the stream, so the header is in the file before it is resized.
        std::ofstream big("big.csv", std::ios::binary);
        big << "KodUoo;Object\n";
    }
    // The file grows by zero bytes that the test need not write itself. A file with zero bytes is
    // also refused as not being text, so the message about the size shows that the size is tested
    // first.
    fs::resize_file("big.csv", 100u * 1024 * 1024);
    const auto before = ReadBytes(kDatabaseFileName);
    const ProcessResult r = Apply({"big.csv", "--dry-run"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "big.csv: файл слишком большой: 100 МБ, а файл карточек занимает не больше 64 МБ\n");
    ExpectNothingWritten(before);
}

TEST_F(CliApplyTest, QuotedSeparatorsAndLineBreaksAndWindows1251AreTakenAsWritten) {
    // "Склад; 2 этаж" and a second line, in Windows-1251 with commas, as an older spreadsheet saves it.
    Write("cards.csv", "KodUoo,Object,Remark\r\n700,\"\xD1\xEA\xEB\xE0\xE4; 2 \xFD\xF2\xE0\xE6\",\"a\r\nb\"\r\n");
    const ProcessResult r = Apply({"cards.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto after = LoadDb();
    // Cards hold Windows-1251, so the bytes must come back as the file had them. Inside quotes the
    // semicolon is part of the text.
    EXPECT_EQ(CardText(after->cards[3].Object), "\xD1\xEA\xEB\xE0\xE4; 2 \xFD\xF2\xE0\xE6");
    // The line break inside the quotes stays in the text too, with both its characters.
    EXPECT_EQ(CardText(after->cards[3].Remark), "a\r\nb");
}

TEST_F(CliApplyTest, TheProgramsOwnCsvExportAppliesBackUnchanged) {
    db_->cards[5] = RealisticCard(701, 0x71);
    // Empty texts become empty cells in the export, and reading them back must not count as a
    // change.
    SetCardText(db_->cards[5].Object, "");
    SetCardText(db_->cards[5].SIM2_ID, "");
    SaveDb();
    ASSERT_EQ(Cli({"csv", "export.csv"}).status, 0);
    const ProcessResult r = Apply({"export.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Card 700 from SetUp and card 701 from this test.
    EXPECT_EQ(r.out, "Новых: 0, изменённых: 0, без изменений: 2\n");
}

TEST_F(CliApplyTest, NewCardsCanStartFromAnotherCardsSettings) {
    // A reference into db_, so the edits below reach the file when SaveDb writes it.
    SettingsEntry_v20& source = db_->cards[6];
    source = RealisticCard(702, 0x72);
    // Marks the source card: finding 254 in the new card later shows whose settings it started
    // from.
    source.GateIP1[3] = 254;
    SaveDb();
    Write("cards.csv", NewCardsCsv(NewCardLines(1, 703)));
    const ProcessResult r = Apply({"cards.csv", "--template", "702"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto after = LoadDb();
    EXPECT_EQ(after->cards[0].GateIP1[3], 254);
    EXPECT_EQ(std::memcmp(&after->templ, &db_->templ, kCardSize), 0);  // the database's template stays
    // No card has code 9, so the command stops at the missing model card.
    EXPECT_EQ(Apply({"cards.csv", "--template", "9"}).err, "Карточка с кодом УО 9 не найдена\n");
}

// Thirty new cards from a model card that uses both SIMs: every one keeps
// both, so the rows must give both PINs, as the window would ask.
TEST_F(CliApplyTest, ANewFleetFromAModelCardKeepsItsGsmChannels) {
    // Both files describe the same 30 cards and differ in the Pin2 column alone, so that column
    // decides between refusal and success.
    std::string pinOnly = "KodUoo;NCard;Object;Address;Pin1\n";
    std::string bothPins = "KodUoo;NCard;Object;Address;Pin1;Pin2\n";
    // Codes run from 100 to 129 and the PINs from 1000 and 2000 upwards, so each PIN has the four
    // digits it needs.
    for (int i = 0; i < 30; ++i) {
        const std::string code = std::to_string(100 + i);
        pinOnly += code + ";N" + code + ";Магазин;ул. Ленина, 1;" + std::to_string(1000 + i) + "\n";
        bothPins += code + ";N" + code + ";Магазин;ул. Ленина, 1;" + std::to_string(1000 + i) + ";" +
                    std::to_string(2000 + i) + "\n";
    }
    Write("pin.csv", pinOnly);
    const auto before = ReadBytes(kDatabaseFileName);
    const ProcessResult refused = Apply({"pin.csv", "--template", "700"});
    EXPECT_EQ(refused.status, 1);
    const std::vector<std::string> problems = Lines(refused.err);
    ASSERT_EQ(problems.size(), 60u) << refused.err;  // the missing PIN fails two of the save tests
    EXPECT_EQ(problems[0],
              "строка 2 (код 100): Заполните ВСЕ необходимые поля перед сохранением! Пропущенные поля: PIN2");
    // Two problems a row in row order make index 59 the second one of the last row, row 31 with
    // code 129. Searching from position 0 for a match at 0 tests how the message begins, as more
    // text follows.
    EXPECT_EQ(problems[59].rfind("строка 31 (код 129): Ошибочные данные в полях: PIN2;", 0), 0u) << problems[59];
    ExpectNothingWritten(before);

    Write("both.csv", bothPins);
    const ProcessResult dry = Apply({"both.csv", "--template", "700", "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(Lines(dry.out)[0], "100\tновая");
    ASSERT_EQ(Apply({"both.csv", "--template", "700"}).status, 0);
    const auto after = LoadDb();
    const SettingsEntry_v20& model = after->cards[3];
    // With slot 3 taken, the 30 cards fill slots 0 to 2 and 4 to 30. These are the slots on either
    // side of the gap and the last one.
    for (int slot : {0, 1, 2, 4, 30}) {
        SCOPED_TRACE(slot);
        const SettingsEntry_v20& card = after->cards[slot];
        EXPECT_EQ(card.UseSim, 3);
        EXPECT_EQ(card.BalEnable, 1);
        EXPECT_EQ(card.Flags, model.Flags);
        EXPECT_EQ(CardText(card.BalPhoneSim1), CardText(model.BalPhoneSim1));
        // The PIN comes from the card's own row, not from the model, so only its length is
        // checked.
        EXPECT_EQ(CardText(card.Pin2).size(), 4u);
    }
}

// A new database's template card is empty: said once, first, with what to do,
// never as the same pair of lines in every row.
TEST_F(CliApplyTest, AnEmptyTemplateCardIsSaidOnceFirst) {
    // With no database file the command starts from a new database, whose template is empty.
    fs::remove(kDatabaseFileName);
    // The last row has a PIN of two digits, so the test also shows that the messages about the
    // template come first and do not hide a problem in a row.
    Write("new.csv", "KodUoo;NCard;Object;Pin1\n100;N100;Склад;1234\n101;N101;Касса;4321\n102;N102;Офис;12\n");
    const ProcessResult r = Apply({"new.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "шаблон БД пуст: укажите --template КОД или столбцы GateIP1, GateIP2, Mask, IPLoc, PortLoc, IPRem1, "
              "PortRem1, IPRem2, PortRem2\n"
              "в шаблоне БД нет настроек SIM 1, а новые карточки её используют: укажите --template КОД или столбцы "
              "Ip1Gsm, Port1Gsm, APN1, LoginGsm1, PassGsm1\n"
              "строка 4 (код 102): Ошибочные данные в полях: PIN1; *Номера портов должны быть от 5000 до 65535; "
              "*PIN-коды должны быть 4х-значные\n");
    const ProcessResult json = Apply({"new.csv", "--dry-run", "--json"});
    // Row 0 with a null code stands for a problem of the file as a whole, not of one card.
    EXPECT_EQ(nlohmann::json::parse(json.out)["Problems"][0],
              nlohmann::json::parse(R"({"Row": 0, "KodUoo": null, "Message": "шаблон БД пуст: укажите --template )"
                                    R"(КОД или столбцы GateIP1, GateIP2, Mask, IPLoc, PortLoc, IPRem1, PortRem1, )"
                                    R"(IPRem2, PortRem2"})"));
    // Neither the refused apply nor the dry run may create the database.
    EXPECT_FALSE(fs::exists(kDatabaseFileName));
}

// The README's examples of cards in bulk work on a new database as written.
TEST_F(CliApplyTest, TheReadmesExamplesWorkOnANewDatabase) {
    std::ifstream readme(UOO9KT_README);
    // The empty braces are the end iterator, so the whole file is read into the string.
    const std::string text{std::istreambuf_iterator<char>(readme), {}};
    const std::size_t section = text.find("### Cards in bulk");
    ASSERT_NE(section, std::string::npos);
    std::vector<std::string> blocks;
    // Takes the first two CSV blocks after the heading; the rest of the file is not looked at.
    for (std::size_t at = text.find("```csv\n", section); at != std::string::npos && blocks.size() < 2;
         at = text.find("```csv\n", at + 1)) {
        // 7 is the length of the opening fence: three backquotes, three letters and the line end.
        // The block then runs up to the next fence.
        const std::size_t begin = at + 7;
        blocks.push_back(text.substr(begin, text.find("```", begin) - begin));
    }
    ASSERT_EQ(blocks.size(), 2u);
    // The test runs these commands itself, so it first makes sure that the README still words them
    // this way.
    ASSERT_NE(text.find("uoo9kt-cli apply new.csv\n", section), std::string::npos);
    ASSERT_NE(text.find("uoo9kt-cli apply more.csv --template 100\n", section), std::string::npos);

    fs::remove(kDatabaseFileName);
    Write("new.csv", blocks[0]);
    Write("more.csv", blocks[1]);
    const ProcessResult first = Apply({"new.csv"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "Новых: 2, изменённых: 0, без изменений: 0\n");
    // Relies on the apply before it: card 100 has to be in the database already to serve as the
    // model.
    const ProcessResult more = Apply({"more.csv", "--template", "100"});
    ASSERT_EQ(more.status, 0) << more.err;
    EXPECT_EQ(more.out, "Новых: 2, изменённых: 0, без изменений: 0\n");
    const auto after = LoadDb();
    EXPECT_EQ(after->cards[0].UseSim, 1);
    // The database was empty, so the four cards fill slots 0 to 3, and slot 3 is the last row of
    // the second file.
    EXPECT_EQ(after->cards[3].UseSim, 1);
    EXPECT_EQ(CardText(after->cards[3].APN1), CardText(after->cards[0].APN1));
}

TEST_F(CliApplyTest, NewCardsGetTheSeededMacsAndDoNotOverflowTheDatabase) {
    Write("cards.csv", NewCardsCsv(NewCardLines(2, 100)));
    auto seeded = [&] {
        return RunProcess("/usr/bin/env",
                          {"UOO9KT_RANDOM_SEED=7", UOO9KT_CLI, "apply", "cards.csv", "--json", "--dry-run"});
    };
    // Two separate processes get the same seed, and a dry run leaves the database as it was, so
    // the second one starts from the same state and must print the same cards.
    EXPECT_EQ(seeded().out, seeded().out);

    // Fills all slots but one. The file brings two new cards, so 8999 stored and 2 new make the
    // 9001 in the message. Codes from 1000 on do not meet the new codes 100 and 101.
    for (int slot = 0; slot < kCardSlots - 1; ++slot) {
        db_->cards[slot] = RealisticCard(static_cast<std::uint32_t>(1000 + slot), 0);
        // The slot number split over two bytes gives each card a MAC of its own: slot 300 becomes
        // bytes 1 and 44.
        db_->cards[slot].Mac[4] = static_cast<std::uint8_t>(slot >> 8);
        db_->cards[slot].Mac[5] = static_cast<std::uint8_t>(slot);
    }
    SaveDb();
    const auto before = ReadBytes(kDatabaseFileName);
    const ProcessResult r = Apply({"cards.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "cards.csv: Карточки не загружены: вместе с новыми в БД было бы 9001 записей, а помещается не "
              "более 9000. Текущая БД не изменена.\n");
    ExpectNothingWritten(before);
}

TEST_F(CliApplyTest, ALockedOrProtectedDatabaseIsNotTouched) {
    Write("cards.csv", "KodUoo;Object\n700;Склад\n");
    const auto before = ReadBytes(kDatabaseFileName);
    {
        // The test holds the writer lock itself while the command runs in this scope.
        CardDatabase holder(kDatabaseFileName);
        ASSERT_EQ(holder.Lock(), WriterLock::Status::Taken);
        const ProcessResult r = Apply({"cards.csv"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("уже открыта"), std::string::npos) << r.err;
        EXPECT_EQ(Apply({"cards.csv", "--dry-run"}).status, 0);  // a dry run reads only
    }
    // The file can still be read but no longer written, so the apply gets as far as saving and
    // must report the write error with the file's name.
    ASSERT_EQ(::chmod(kDatabaseFileName, 0444), 0);
    const ProcessResult r = Apply({"cards.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("Ошибка записи на диск: ") + kDatabaseFileName + "\n");
    ExpectNothingWritten(before);
}

}  // namespace
