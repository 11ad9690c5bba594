// sheet and visits: what a reader finds in the PDF files (poppler's
// pdftotext), the secrets, the page count, and the failures scripts see.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "cli_test.h"
#include "db/card/card_fields.h"
#include "db/card/choice_texts.h"
#include "db/card/day_count.h"
#include "db/card/cp1251.h"
#include "support/file_size_limit.h"
#include "support/pdf_text.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

using Texts = std::vector<std::string>;

// Needed because std::string does not convert from std::string_view by itself, and the Texts
// lists, the map keys and string joins below take std::string.
std::string Str(std::string_view text) { return std::string(text); }

// A full card whose secrets are found nowhere else on its page.
SettingsEntry_v20 FullCard() {
    // The secrets are set to values of their own because the masked sheet is searched for each of
    // them: a PIN that also occurred inside a phone number or an address would be found there and
    // fail the test. The card holds CP1251 bytes, so the Cyrillic remark is written as escapes
    // while the expected texts are UTF-8.
    SettingsEntry_v20 c = DistinctCard();
    SetCardText(c.PPPPass, "ppp \"secret\" \\ pass");
    SetCardText(c.Pin1, "7351");
    SetCardText(c.Pin2, "9468");
    SetCardText(c.PassGsm1, "gsm-secret-1");
    SetCardText(c.PassGsm2, "gsm-secret-2");
    SetCardText(c.PUK1, "55501234");
    SetCardText(c.PUK2, "66602345");
    SetCardText(c.Remark, "\xE7\xE2\xEE\xED\xE8\xF2\xFC \xE7\xE0\xF0\xE0\xED\xE5\xE5");  // "звонить заранее"
    return c;
}

// Has two uses: its values join ExpectedTexts(), and its keys tell the sheet test which fields
// must disappear when secrets are masked. A field missing here would be expected in plain text on
// the masked page too.
const std::map<std::string, Texts> kSecretTexts = {
    {"PPPPass", {"ppp \"secret\" \\ pass"}},
    {"Pin1", {"7351"}},
    {"Pin2", {"9468"}},
    {"PassGsm1", {"gsm-secret-1"}},
    {"PassGsm2", {"gsm-secret-2"}},
    {"PUK1", {"55501234"}},
    {"PUK2", {"66602345"}},
};

// What the page of FullCard() says for each field; the device's random bytes
// and the reserved bytes are nobody's business on site.
std::map<std::string, Texts> ExpectedTexts() {
    // Keyed by CardField::name. Every text in a list has to be on the page; an empty list means
    // the field is known and nothing is looked for. A field that AllCardFields() gains needs an
    // entry here, or the sheet test stops at it.
    std::map<std::string, Texts> texts = {
        {"GateIP1", {"10.1.2.3"}},
        {"GateIP2", {"10.4.5.6"}},
        {"Mac", {"00:1A:2B:3C:4D:FE"}},
        {"Mask", {"255.255.254.0"}},
        {"IPLoc", {"192.168.7.8"}},
        {"PortLoc", {"6001"}},
        {"IPRem1", {"172.16.9.10"}},
        {"IPRem2", {"172.16.11.12"}},
        {"PortRem1", {"65535"}},
        {"PortRem2", {"7002"}},
        {"PPPLogin", {"ppp-user"}},
        {"Ip1Gsm", {"91.203.4.20"}},
        {"Ip2Gsm", {"1.2.3"}},
        {"Port1Gsm", {"7001"}},
        {"Port2Gsm", {"65535"}},
        {"APN1", {"internet.mts.ru"}},
        {"APN2", {"интернет"}},
        {"LoginGsm1", {"mts"}},
        {"LoginGsm2", {"beeline"}},
        {"RCControl", {"121"}},
        {"KodUoo", {"4000000001"}},
        {"Cord",
         {Str(kFirstLoopItems[5]), Str(kOtherLoopItems[1]), Str(kOtherLoopItems[2]), Str(kOtherLoopItems[3]),
          Str(kOtherLoopItems[4]), Str(kOtherLoopItems[6])}},
        {"Flags", {"Мигание индикатора СТМ выключено", "Контроль заряда батареи выключен"}},
        {"Relay",
         {Str(kRelayProfileNames[2]), Str(kRelayProfileNames[6]), Str(kRelayProfileDescriptions[2]),
          Str(kRelayProfileDescriptions[6])}},
        {"ZumProf", {Str(kOkProfileNames[1])}},
        {"BalCritical", {"1000"}},
        {"BalCodeSim1", {"*100#"}},
        {"BalCodeSim2", {"#102#"}},
        {"BalPhoneSim1", {"89161234567"}},
        {"BalPhoneSim2", {"+79037654321"}},
        {"TimeEth", {"61"}},
        {"TimeGsm", {"62"}},
        {"TimePass", {"63 сек"}},
        {"ImageTail", {}},
        {"NCard", {"N-0042"}},
        {"Object", {"Склад №5"}},
        {"Address", {"ул. Ленина, 1"}},
        {"Remark", {"звонить заранее"}},
        {"Number1", {"+79161112233"}},
        {"SIM1_ID", {"8970101000000000001"}},
        {"EditDate", {"25.03.2012 14:05"}},
        {"ProgDate", {"02.01.2013"}},
        {"ProgID", {"B783"}},
        {"PrevProgID", {"0102"}},
        {"UseSim", {"GSM: SIM 1", "GSM: SIM 2"}},
        {"Number2", {"+79035556677"}},
        {"SIM2_ID", {"8970101000000000002"}},
        {"Version", {Str(kFirmwareNames[1])}},
        {"Reserved1", {}},
        {"BalEnable", {"Проверка баланса SIM карт включена"}},
        {"Reserved2", {}},
    };
    // insert leaves existing keys alone, so a secret field must not also be listed above: the
    // entry there would win over the one in kSecretTexts.
    texts.insert(kSecretTexts.begin(), kSecretTexts.end());
    return texts;
}

// Counts without overlap, since each search resumes behind the previous match: "aa" occurs twice
// in "aaaa", at 0 and 2. The part must not be empty, or the search would stay where it is and the
// loop would not end.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Adds a view of the working folder to CliTest, so that tests of failing commands can show that
// neither the output nor a leftover of it remains.
class CliPrintTest : public CliTest {
protected:
    // The files the folder holds besides the database.
    std::set<std::string> OtherFiles() {
        // A set, because directory_iterator gives no particular order. The listing does not go
        // into subfolders, so a test that creates one has to look inside it separately.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name != kDatabaseFileName) names.insert(name);
        }
        return names;
    }
};

// Walks the program's own field table instead of a list kept here, so a field that is left off the
// sheet, or has no expectation yet, fails by name.
TEST_F(CliPrintTest, SheetShowsEveryFieldValueAndMasksSecretsUnlessAsked) {
    db_->cards[5] = FullCard();
    SaveDb();
    const std::map<std::string, Texts> expected = ExpectedTexts();
    // Both passes write the same card.pdf, so the second one also needs sheet to replace an
    // existing file: the masked page left in place would lack the secrets.
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show ? "--show-secrets" : "masked");
        std::vector<std::string> args = {"sheet", "4000000001", "--pdf", "card.pdf"};
        if (show) args.push_back("--show-secrets");
        const ProcessResult r = Cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        // Laid out as on paper: a label and its value on one line.
        const std::string text = OneLine(PdfText("card.pdf", true));
        for (const CardField& field : AllCardFields()) {
            const std::string name(field.name);
            const auto it = expected.find(name);
            // Has to be an ASSERT, as the iterator is dereferenced right below.
            ASSERT_NE(it, expected.end()) << "nothing expected for " << name;
            const bool secret = kSecretTexts.count(name) != 0;
            for (const std::string& value : it->second) {
                // A long text may wrap on the page, so it is compared with the spaces taken out of
                // both sides. The size is in UTF-8 bytes, two for a Cyrillic letter, which puts
                // the limit near 30 such letters. The secrets are all far shorter, so none of them
                // takes this branch and escapes the masking check.
                if (value.size() > 60) {
                    EXPECT_NE(WithoutSpaces(text).find(WithoutSpaces(value)), std::string::npos) << name;
                } else if (secret && !show) {
                    EXPECT_EQ(text.find(value), std::string::npos) << name << ": " << value;
                } else {
                    EXPECT_NE(text.find(OneLine(value)), std::string::npos) << name << ": " << value;
                }
            }
        }
        // The search for an absent secret would also succeed if its row were missing altogether.
        // One mask for each secret field shows that the rows are there, and no mask at all may
        // remain once the secrets are shown.
        EXPECT_EQ(Occurrences(text, Str(kSecretMask)), show ? 0u : kSecretFields.size()) << text;
        EXPECT_NE(text.find("Запрограммирована"), std::string::npos);
        EXPECT_NE(text.find("Страница 1 из 1"), std::string::npos);
        EXPECT_NE(text.find("uoo9kt 2.15"), std::string::npos);
    }
}

// A SIM out of use shows none of its settings, and a first-generation device
// has no entrance delay and no OK output.
TEST_F(CliPrintTest, SheetLeavesOutWhatTheDeviceDoesNotUse) {
    // Starts from the card with every field filled, so a text missing from this page is missing
    // because of the three settings changed here and not because the field was empty.
    SettingsEntry_v20 card = FullCard();
    card.UseSim = 1;
    card.Version = 1;
    card.BalEnable = 0;
    db_->cards[0] = card;
    SaveDb();
    // Secrets are shown on purpose: on a masked sheet the PIN 9468 would be absent anyway, and its
    // absence would say nothing about SIM 2 being out of use. Finding 7351, the PIN of SIM 1,
    // confirms that secrets are printed.
    ASSERT_EQ(Cli({"sheet", "4000000001", "--pdf", "card.pdf", "--show-secrets"}).status, 0);
    const std::string text = OneLine(PdfText("card.pdf", true));
    EXPECT_NE(text.find("7351"), std::string::npos);
    EXPECT_NE(text.find("не используется"), std::string::npos) << text;
    // Each setting has its witness here: 9468, beeline and the second SIM's number go with UseSim,
    // "63 сек" with Version and *100# with BalEnable.
    for (const char* absent : {"9468", "beeline", "8970101000000000002", "63 сек", "Сброс Eth-роутера", "*100#"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    EXPECT_NE(text.find("43.28 - 43.32"), std::string::npos);
    EXPECT_NE(text.find("Проверка баланса SIM карт выключена"), std::string::npos);
}

// Slot i holds code 5000 + i while argument i is 5099 - i, so the pages are asked for in the
// reverse of both slot and code order. Pages printed in either of those orders would fail the
// position checks at the start and the end of the file.
TEST_F(CliPrintTest, HundredCardsMakeHundredPagesInTheOrderAskedWithSecretsMasked) {
    std::vector<std::string> args = {"sheet"};
    for (int i = 0; i < 100; ++i) {
        db_->cards[i] = RealisticCard(5000 + i, std::uint8_t(i));
        args.push_back(std::to_string(5099 - i));
    }
    SaveDb();
    args.insert(args.end(), {"--pdf", "cards.pdf"});
    const ProcessResult r = Cli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = PdfText("cards.pdf");
    EXPECT_EQ(PdfPageCount(text), 100);
    EXPECT_LT(text.find("Код УО 5099"), text.find("Код УО 5098"));
    EXPECT_LT(text.find("Код УО 5001"), text.find("Код УО 5000"));
    EXPECT_NE(text.find("Страница 100 из 100"), std::string::npos);
    EXPECT_EQ(Occurrences(text, "11112222"), 0u);  // a PUK
    // Six a page, not the seven of FullCard(): both PINs, both GSM passwords and both PUKs. The
    // PPP password of a RealisticCard adds no mask.
    EXPECT_EQ(Occurrences(text, Str(kSecretMask)), 100u * 6);
    struct stat st {};
    ASSERT_EQ(stat("cards.pdf", &st), 0);
    // Only the owner may read or write the file, even with the secrets masked. The 0777 drops the
    // file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The longest text each field allows, in Cyrillic, is on the page whole:
// one word wider than its column, and words that wrap.
TEST_F(CliPrintTest, LongestCyrillicTextsAreNotCutOff) {
    SettingsEntry_v20 card = RealisticCard(77, 1);
    const std::string word = "\xC6\xE5\xEB\xE5\xE7\xED\xEE\xE4\xEE\xF0\xEE\xE6\xED\xE0\xFF ";  // "Железнодорожная "
    // Grows by 16 bytes a turn until it is at least as long as the Address field. The expected
    // texts are read back from the card further down, so the page is compared with what the card
    // really stored and not with this string.
    std::string words;
    while (words.size() < sizeof card.Address) words += word;
    // One letter repeated leaves no space to wrap at, so the text has to be broken inside the
    // word. The one byte less than the field leaves room for the terminating zero.
    SetCardText(card.Object, std::string(sizeof card.Object - 1, '\xDE'));  // "ЮЮЮ…"
    SetCardText(card.Address, words);
    SetCardText(card.Remark, words);
    SetCardText(card.NCard, std::string(sizeof card.NCard - 1, '\xD9'));  // "ЩЩЩ…"
    SetCardText(card.APN1, std::string(sizeof card.APN1 - 1, '\xC6'));    // "ЖЖЖ…"
    db_->cards[0] = card;
    SaveDb();
    ASSERT_EQ(Cli({"sheet", "77", "--pdf", "card.pdf"}).status, 0);
    ASSERT_EQ(Cli({"visits", "--pdf", "visits.pdf"}).status, 0);
    // Read without the laid-out mode, in which the lines of neighbouring columns would mix, and
    // without spaces, since a break may fall anywhere in the text.
    const std::string sheet = WithoutSpaces(PdfText("card.pdf"));
    const std::string visits = WithoutSpaces(PdfText("visits.pdf"));
    auto utf8 = [](std::string_view cp1251) { return WithoutSpaces(Cp1251ToUtf8(cp1251)); };
    for (const std::string& cp1251 : {Str(CardText(card.Object)), Str(CardText(card.Address)),
                                      Str(CardText(card.Remark)), Str(CardText(card.NCard))}) {
        EXPECT_NE(sheet.find(utf8(cp1251)), std::string::npos) << utf8(cp1251);
    }
    EXPECT_NE(sheet.find(utf8(Str(CardText(card.APN1)))), std::string::npos);
    // The longest texts must still leave the sheet on a single page.
    EXPECT_EQ(PdfPageCount(PdfText("card.pdf")), 1);
    for (const std::string& cp1251 :
         {Str(CardText(card.Object)), Str(CardText(card.Address)), Str(CardText(card.NCard))}) {
        EXPECT_NE(visits.find(utf8(cp1251)), std::string::npos) << utf8(cp1251);
    }
}

// No run is recorded for these cards, so the two dates alone decide the state: no programming date
// is "never programmed", one before the edit is "changed", and one equal to or after the edit
// takes the card off the list.
TEST_F(CliPrintTest, VisitsListsCardsToProgramByStateThenCode) {
    const double day = DayCountFromLocal({2020, 5, 1, 10, 0, 0, 0});
    struct Row {
        std::uint32_t code;
        double edit, prog;
    };
    // Slot order differs from the list's order on purpose.
    const Row rows[] = {
        {40, day, day - 1}, {30, day, 0}, {20, day, day + 1}, {10, day, day - 2}, {35, day, 0}, {5, day, day},
    };
    // Every third slot is used, so the list also has to pass over empty slots between cards.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        db_->cards[i * 3] = MakeCard(rows[i].code, rows[i].edit);
        db_->cards[i * 3].ProgDate = rows[i].prog;
    }
    SaveDb();
    const ProcessResult r = Cli({"visits", "--pdf", "visits.pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = PdfText("visits.pdf", true);
    // Takes the first word of each line when it is all digits, which in the laid-out text is the
    // code that begins a row. Continuation lines do not count: "01.05.2020" has dots and "10:00" a
    // colon.
    std::vector<std::string> codes;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        if (words >> first && first.find_first_not_of("0123456789") == std::string::npos) codes.push_back(first);
    }
    // 30 and 35 have no programming date and come first, by code; 10 and 40 were edited after
    // programming and follow, by code. 20, programmed a day after its edit, and 5, programmed at
    // the very moment of it, are left out.
    EXPECT_EQ(codes, (std::vector<std::string>{"30", "35", "10", "40"})) << text;
    EXPECT_NE(text.find("приборов: 4"), std::string::npos);
    EXPECT_NE(text.find("Не программировалась"), std::string::npos);
    // A date and its time take a line each in their column.
    EXPECT_NE(OneLine(text).find("01.05.2020 "), std::string::npos);
    EXPECT_NE(text.find("10:00"), std::string::npos);
}

// The printouts are Russian documents: their dates read the same in any
// locale, while list keeps the locale's; an empty PIN, PUK or password prints
// as every empty text does.
TEST_F(CliPrintTest, DatesReadTheRussianWayInAnyLocaleAndAnEmptySecretIsADash) {
    SettingsEntry_v20 card = RealisticCard(12, 1);
    // The 32 seconds are there to be dropped: the printouts must say 11:02, while list prints
    // 11:02:32.
    card.EditDate = DayCountFromLocal({2026, 12, 16, 11, 2, 32, 0});
    SetCardText(card.PUK1, "");
    SetCardText(card.PassGsm2, "");
    db_->cards[0] = card;
    SaveDb();
    // The space at the end matters: with seconds printed, a colon would follow the minutes and the
    // pattern would not match.
    const std::regex printedAt("Напечатано: [0-3][0-9]\\.[01][0-9]\\.20[0-9][0-9] [0-2][0-9]:[0-5][0-9] ");
    for (const std::string locale : {"C.UTF-8", "C", "ru_RU.UTF-8"}) {
        SCOPED_TRACE(locale);
        auto run = [&locale](std::vector<std::string> args) {
            // env sets the locale for the child process alone and leaves the test's own untouched.
            // LC_ALL outranks the other locale variables, so the machine's settings cannot change
            // the result. The assignments must stand before the program, which env takes to be the
            // first word without an equals sign.
            args.insert(args.begin(), {"LANG=" + locale, "LC_ALL=" + locale, UOO9KT_CLI});
            return RunProcess("/usr/bin/env", args);
        };
        ASSERT_EQ(run({"sheet", "12", "--pdf", "card.pdf"}).status, 0);
        ASSERT_EQ(run({"visits", "--pdf", "visits.pdf"}).status, 0);
        const std::string sheet = OneLine(PdfText("card.pdf", true));
        const std::string visits = OneLine(PdfText("visits.pdf", true));
        EXPECT_NE(sheet.find(" 16.12.2026 11:02 "), std::string::npos) << sheet;
        // The list's date column holds the date and the time a line each.
        EXPECT_NE(visits.find(" 16.12.2026 "), std::string::npos) << visits;
        EXPECT_NE(visits.find(" 11:02 "), std::string::npos) << visits;
        for (const std::string& text : {sheet, visits}) {
            EXPECT_EQ(text.find("11:02:32"), std::string::npos);
            EXPECT_EQ(text.find("Dec"), std::string::npos);
            EXPECT_TRUE(std::regex_search(text, printedAt)) << text;
        }
        EXPECT_NE(sheet.find("PUK-код SIM карты 1 — "), std::string::npos) << sheet;
        EXPECT_NE(sheet.find("Пароль 2 — "), std::string::npos) << sheet;
        // The six masks of a RealisticCard page less the two secrets emptied above. An empty
        // secret shows its dash without --show-secrets, so a reader can tell "none set" from
        // "hidden".
        EXPECT_EQ(Occurrences(sheet, Str(kSecretMask)), 4u);  // PIN1, PIN2, password 1, PUK2
    }
    // The list stays in the locale's own form.
    const ProcessResult list = RunProcess("/usr/bin/env", {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", UOO9KT_CLI, "list"});
    // Also gives the search for "Dec" in the printouts its meaning: in this same locale the
    // program does write the month that way.
    EXPECT_NE(list.out.find("16 Dec 2026 11:02:32"), std::string::npos) << list.out;
}

TEST_F(CliPrintTest, VisitsRepeatsTheHeaderOnEveryPage) {
    for (int i = 0; i < 120; ++i) db_->cards[i] = RealisticCard(1000 + i, std::uint8_t(i));
    SaveDb();
    ASSERT_EQ(Cli({"visits", "--pdf", "visits.pdf"}).status, 0);
    const std::string text = PdfText("visits.pdf");
    const int pages = PdfPageCount(text);
    // With a single page the header counts below would hold even if the header were printed just
    // once.
    ASSERT_GT(pages, 1);
    EXPECT_EQ(static_cast<int>(Occurrences(text, "Код УО")), pages);
    EXPECT_EQ(static_cast<int>(Occurrences(text, "Состояние")), pages);
    // Exactly once each: a row lost at a page break would give 0 and a repeated one 2. The numbers
    // all have four digits, N1000 to N1119, so none is the beginning of another.
    for (int i = 0; i < 120; ++i) EXPECT_EQ(Occurrences(text, "N" + std::to_string(1000 + i)), 1u) << i;
    EXPECT_NE(text.find("Страница " + std::to_string(pages) + " из " + std::to_string(pages)), std::string::npos);
}

// Code 12 exists and stands between two unknown ones. The command has to go on after the first
// failure to name both, in the order asked, and still must not print a sheet for the card it did
// find.
TEST_F(CliPrintTest, UnknownCodesExitOneNamingEachAndWriteNothing) {
    db_->cards[0] = MakeCard(12);
    SaveDb();
    const ProcessResult r = Cli({"sheet", "77", "12", "78", "--pdf", "out.pdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Карточка с кодом УО 77 не найдена\nКарточка с кодом УО 78 не найдена\n");
    EXPECT_TRUE(OtherFiles().empty());
}

// Three ways a target can be refused: its folder does not exist, it is a folder itself, or it is a
// read-only file. The last would not stop a rename over it, which needs write permission on the
// folder and not on the file, so the command has to respect the file's own mode.
TEST_F(CliPrintTest, UnwritableOutputSaysDiskWriteErrorAndLeavesNothing) {
    db_->cards[0] = MakeCard(12);
    SaveDb();
    fs::create_directory("folder");
    WriteBytes("kept.pdf", "old", 3);
    fs::permissions("kept.pdf", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const char* out : {"no-folder/out.pdf", "folder", "kept.pdf"}) {
        for (const std::vector<std::string>& command : {std::vector<std::string>{"sheet", "12", "--pdf", out},
                                                        std::vector<std::string>{"visits", "--pdf", out}}) {
            const ProcessResult r = Cli(command);
            EXPECT_EQ(r.status, 1) << command[0] << " " << out;
            EXPECT_EQ(r.err, "Ошибка записи на диск\n") << command[0] << " " << out;
            // An exact match of the names also rules out a temporary file left beside the target.
            // OtherFiles() does not look into "folder", hence the check that it is empty, and the
            // bytes of kept.pdf show that it was not truncated before the refusal.
            EXPECT_EQ(OtherFiles(), (std::set<std::string>{"folder", "kept.pdf"}));
            EXPECT_TRUE(fs::is_empty("folder"));
            EXPECT_EQ(ReadBytes("kept.pdf"), (std::vector<char>{'o', 'l', 'd'}));
        }
    }
    // A disk that fills up while the file is written.
    ProcessResult full;
    {
        // The limit lasts for this block, so it is gone before the checks run; the result is
        // declared outside to outlive it.
        const FileSizeLimit limit(1000);
        full = Cli({"visits", "--pdf", "full.pdf"});
    }
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "Ошибка записи на диск\n");
    // full.pdf must not be in the list: a file cut short by the failure may not stay behind as if
    // it were a finished printout.
    EXPECT_EQ(OtherFiles(), (std::set<std::string>{"folder", "kept.pdf"}));
}

// Wrong command words exit with 2, unlike the 1 of an unknown card or a failed write, so a script
// can tell a mistyped call from a failed one. Card 12 exists, so no case can fail for want of a
// card.
TEST_F(CliPrintTest, PrintCommandWordsAreChecked) {
    db_->cards[0] = MakeCard(12);
    SaveDb();
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Covers a missing argument, a missing option, a surplus argument, an option of another
    // command and a malformed code, which points to the general help without a usage line. The
    // show and csv cases check that several codes and --pdf, which sheet accepts, are still
    // refused elsewhere.
    const Case cases[] = {
        {{"sheet", "--pdf", "x.pdf"},
         "uoo9kt-cli: команде sheet не хватает аргумента CODE\n"
         "Использование: uoo9kt-cli [--db FILE] sheet CODE... --pdf FILE [--show-secrets]\n"
         "Справка: uoo9kt-cli sheet --help\n"},
        {{"sheet", "12"},
         "uoo9kt-cli: команде sheet не хватает параметра --pdf\n"
         "Использование: uoo9kt-cli [--db FILE] sheet CODE... --pdf FILE [--show-secrets]\n"
         "Справка: uoo9kt-cli sheet --help\n"},
        {{"visits", "12", "--pdf", "x.pdf"},
         "uoo9kt-cli: лишний аргумент 12\nИспользование: uoo9kt-cli [--db FILE] visits --pdf FILE\n"
         "Справка: uoo9kt-cli visits --help\n"},
        {{"visits", "--show-secrets", "--pdf", "x.pdf"},
         "uoo9kt-cli: команда visits не принимает параметр --show-secrets\n"
         "Использование: uoo9kt-cli [--db FILE] visits --pdf FILE\nСправка: uoo9kt-cli visits --help\n"},
        {{"sheet", "x12", "--pdf", "x.pdf"},
         "uoo9kt-cli: код УО должен быть числом от 0 до 4294967295: x12\nСправка: uoo9kt-cli --help\n"},
        {{"show", "12", "13"},
         "uoo9kt-cli: лишний аргумент 13\nИспользование: uoo9kt-cli [--db FILE] show CODE [--json]\n"
         "Справка: uoo9kt-cli show --help\n"},
        {{"csv", "x.csv", "--pdf", "x.pdf"},
         "uoo9kt-cli: команда csv не принимает параметр --pdf\nИспользование: uoo9kt-cli [--db FILE] csv OUT\n"
         "Справка: uoo9kt-cli csv --help\n"},
    };
    for (const Case& k : cases) {
        const ProcessResult r = Cli(k.args);
        EXPECT_EQ(r.status, 2) << k.args[0];
        EXPECT_EQ(r.err, k.err);
    }
    // Checked once after all the cases: neither x.pdf nor x.csv may appear, even where the call
    // did name a complete output, as in "visits 12 --pdf x.pdf".
    EXPECT_TRUE(OtherFiles().empty());
}

}  // namespace
