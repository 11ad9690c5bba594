// history and diff of uoo9kt-cli, and the change history the writing
// commands leave; the programming run against uoo9kt-sim.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli_test.h"
#include "db/storage/card_database.h"
#include "db/history/history_file.h"
#include "support/pdf_text.h"
#include "support/sim_process.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

const ErrorReport kQuiet = [](const std::string&, const std::string&) {};

std::string UserAtHost() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return std::string(::getpwuid(::geteuid())->pw_name) + "@" + host;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The header of an entry: time, action, user@host, slot and what it names.
std::vector<std::string> Columns(const std::string& line) {
    std::vector<std::string> columns;
    std::istringstream in(line);
    for (std::string column; std::getline(in, column, '\t');) columns.push_back(column);
    return columns;
}

using CliHistoryTest = CliTest;

class CliHistoryRunTest : public CliHistoryTest {};

// A save, a programming run and a second save: three entries with their
// fields, user and host; the one field changed after programming is the diff.
TEST_F(CliHistoryRunTest, SaveProgramAndSaveEachMakeAnEntry) {
    SettingsEntry_v20 card = RealisticCard(777, 0x10);
    SaveCard(3, card);
    SimProcess sim(UOO9KT_SIM, {"--no-pacing"});
    const ProcessResult program = Cli({"program", "777", "--port", sim.Path()});
    ASSERT_EQ(program.status, 0) << program.err;
    const std::string id = program.out.substr(0, 4);
    card = Loaded()->cards[3];
    SetCardText(card.APN1, "new.apn");
    card.EditDate += 1;
    SaveCard(3, card);

    const ProcessResult history = Cli({"history", "777"});
    ASSERT_EQ(history.status, 0) << history.err;
    EXPECT_EQ(history.err, "");
    const std::vector<std::string> lines = Lines(history.out);
    std::vector<std::vector<std::string>> headers;
    for (const std::string& line : lines) {
        if (line.rfind("  ", 0) != 0) headers.push_back(Columns(line));
    }
    ASSERT_EQ(headers.size(), 3u) << history.out;
    const std::vector<std::vector<std::string>> expected = {
        {"save", UserAtHost(), "слот 3"},
        {"program", UserAtHost(), "слот 3", "ID " + id},
        {"save", UserAtHost(), "слот 3"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_GE(headers[i].size(), 1u);
        EXPECT_EQ(std::vector<std::string>(headers[i].begin() + 1, headers[i].end()), expected[i]) << history.out;
        EXPECT_EQ(headers[i][0].size(), 25u) << headers[i][0];  // 2026-12-16T10:20:30+03:00
    }
    EXPECT_EQ(lines[1], "  APN1: internet.mts.ru → new.apn");
    EXPECT_EQ(lines[2], headers[1][0] + "\tprogram\t" + UserAtHost() + "\tслот 3\tID " + id);
    // IDs as a person reads them everywhere: four hexadecimal digits.
    EXPECT_EQ(lines[3], "  ProgID: 0000 → " + id);
    // The new card lists every field it filled once, under its heading, secrets masked.
    const std::size_t created = history.out.find("\tслот 3\n  Создана:\n");
    ASSERT_NE(created, std::string::npos) << history.out;
    EXPECT_NE(history.out.find("\n    KodUoo: 777\n", created), std::string::npos);
    EXPECT_NE(history.out.find("\n    Object: Магазин №777\n", created), std::string::npos);
    EXPECT_NE(history.out.find("\n    Pin1: ••••\n", created), std::string::npos);
    EXPECT_EQ(history.out.find("→", created), std::string::npos);
    EXPECT_NE(Cli({"history", "777", "--show-secrets"}).out.find("\n    Pin1: 1234\n"), std::string::npos);

    const ProcessResult diff = Cli({"diff", "777"});
    EXPECT_EQ(diff.status, 1);
    EXPECT_EQ(diff.out, "APN1: internet.mts.ru / new.apn\n");
    EXPECT_EQ(diff.err, "");

    const nlohmann::json json = nlohmann::json::parse(Cli({"history", "777", "--json"}).out);
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[1]["action"], "program");
    EXPECT_EQ(json[1]["id"], id);
    EXPECT_EQ(json[1]["settings"]["APN1"], "internet.mts.ru");
    EXPECT_EQ(json[1]["settings"]["Pin1"], "••••");
    EXPECT_EQ(json[1]["changes"][0]["after"], std::stoul(id, nullptr, 16));  // JSON keeps numbers
    EXPECT_EQ(json[0]["changes"][0]["title"], "Точка доступа 1");
    EXPECT_EQ(json[2]["changes"][0]["before"], "0.0.0.0");  // the new card from the empty one, as before
}

// Program a card, import another database over it with a journal about to
// rotate, then import the backup to undo it: the run stays in the journal and
// diff and the state still know what the device holds.
TEST_F(CliHistoryRunTest, TheUndoOfAnImportStillKnowsWhatTheDeviceHolds) {
    for (int slot = 0; slot < 20; ++slot) SaveCard(slot, RealisticCard(static_cast<std::uint32_t>(slot + 1), 1));
    SimProcess sim(UOO9KT_SIM, {"--no-pacing"});
    ASSERT_EQ(Cli({"program", "5", "--port", sim.Path()}).status, 0);
    {
        // Years of other work: the journal a little short of its 64 MiB.
        const std::string filler =
            HistoryLine(CardChangeEntry(HistoryAction::Save, {"2026-01-01T00:00:00+03:00", "u", "h", "2.15"}, 30,
                                        MakeCard(999, 45000, "a"), MakeCard(999, 45000, std::string(90, 'b'))));
        std::string bytes;
        const std::string journal = std::string(kDatabaseFileName) + ".history";
        while (fs::file_size(journal) + bytes.size() + filler.size() < kHistoryRotateBytes - 1000) bytes += filler;
        std::ofstream(journal, std::ios::app | std::ios::binary) << bytes;
    }
    auto other = std::make_unique<CardTables>();
    for (int slot = 0; slot < 20; ++slot) {
        other->cards[slot] = RealisticCard(static_cast<std::uint32_t>(slot + 1), 2);
        SetCardText(other->cards[slot].APN1, "other.apn");
    }
    ASSERT_TRUE(SaveCardFile("other.9KT", other->cards.data(), kCardSlots, other->templ, kQuiet));

    auto stateOf5 = [&] {
        for (const nlohmann::json& card : nlohmann::json::parse(Cli({"list", "--json"}).out))
            if (card["KodUoo"] == 5) return card["state"].get<std::string>();
        return std::string("none");
    };
    ASSERT_EQ(Cli({"import", "other.9KT"}).status, 0);
    EXPECT_TRUE(fs::exists(std::string(kDatabaseFileName) + ".history.1"));
    EXPECT_EQ(stateOf5(), "changed");
    const ProcessResult changed = Cli({"diff", "5"});
    EXPECT_EQ(changed.status, 1);
    EXPECT_NE(changed.out.find("APN1: internet.mts.ru / other.apn\n"), std::string::npos) << changed.out;

    ASSERT_EQ(Cli({"import", kBackupFileName}).status, 0);
    EXPECT_EQ(stateOf5(), "programmed");
    const ProcessResult undone = Cli({"diff", "5"});
    EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
    EXPECT_EQ(undone.out, "Изменений после программирования нет\n");
    const std::string history = Cli({"history", "5"}).out;
    EXPECT_NE(history.find("\tprogram\t"), std::string::npos) << history;
}

TEST_F(CliHistoryTest, DiffSaysWhenThereIsNoRunOrNoChange) {
    SaveCard(0, RealisticCard(5, 1));
    const ProcessResult none = Cli({"diff", "5"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "В журнале изменений нет записи о программировании карточки с кодом УО 5\n");

    auto db = Loaded();
    db->StampProgrammed(0, 0x1234, 46000);
    ASSERT_TRUE(db->Save(kQuiet));
    const ProcessResult same = Cli({"diff", "5"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "Изменений после программирования нет\n");

    // A PIN the device holds is masked unless asked for; a change the image leaves out is none.
    SettingsEntry_v20 card = Loaded()->cards[0];
    SetCardText(card.Pin1, "9999");
    card.BalEnable = 0;  // the check goes off: the device would forget the balance texts
    SaveCard(0, card);
    const ProcessResult masked = Cli({"diff", "5"});
    EXPECT_EQ(masked.status, 1);
    EXPECT_EQ(masked.out,
              "Pin1: •••• / ••••\nBalCodeSim1: *100# / \nBalCodeSim2: #102# / \nBalPhoneSim1: 89161234567 / \n");
    EXPECT_EQ(Cli({"diff", "5", "--show-secrets"}).out.substr(0, 17), "Pin1: 1234 / 9999");
}

// Every case a card can be in, through the commands an installer reads: where
// the journal holds the card's last run, diff's exit status is the state
// (0 for "programmed", 1 for the rest); where it holds none, diff says so and
// the dates decide. list --stale and the visit list list exactly the rest.
TEST_F(CliHistoryTest, DiffAndTheStateAgreeOnEveryCard) {
    struct Case {
        const char* what;
        bool programmed;                    // a run recorded in the journal
        void (*after)(SettingsEntry_v20&);  // what happens to the card after it
        const char* state;                  // "never", "changed", "programmed"
        int diff;                           // 0 nothing to program, 1 a difference, 2 no run to compare with
    };
    const Case cases[] = {
        {"new", false, [](SettingsEntry_v20&) {}, "never", 2},
        {"as programmed", true, [](SettingsEntry_v20&) {}, "programmed", 0},
        {"object renamed", true, [](SettingsEntry_v20& c) { SetCardText(c.Object, "Склад"); }, "programmed", 0},
        {"note and card number", true,
         [](SettingsEntry_v20& c) {
             SetCardText(c.Remark, "ключ у охраны");
             SetCardText(c.NCard, "N-9");
         },
         "programmed", 0},
        {"PIN of the SIM in use", true, [](SettingsEntry_v20& c) { SetCardText(c.Pin1, "9999"); }, "changed", 1},
        {"PIN of the SIM not in use", true, [](SettingsEntry_v20& c) { SetCardText(c.Pin2, "9999"); }, "programmed", 0},
        {"SIM 2 put in use", true, [](SettingsEntry_v20& c) { c.UseSim = 3; }, "changed", 1},
        {"balance texts, check off", true, [](SettingsEntry_v20& c) { SetCardText(c.BalCodeSim1, "*102#"); },
         "programmed", 0},
        {"port", true, [](SettingsEntry_v20& c) { c.PortLoc[1] ^= 1; }, "changed", 1},
        {"firmware generation", true, [](SettingsEntry_v20& c) { c.Version = 1; }, "changed", 1},
        {"changed and back", true,
         [](SettingsEntry_v20& c) {
             SetCardText(c.APN1, "other.apn");
             SetCardText(c.APN1, "internet.mts.ru");
         },
         "programmed", 0},
        {"dates lost", true, [](SettingsEntry_v20& c) { c.ProgDate = 0; }, "programmed", 0},
        {"code changed", true, [](SettingsEntry_v20& c) { c.KodUoo += 1000; }, "changed", 2},
        {"programmed by its dates alone", false, [](SettingsEntry_v20& c) { c.ProgDate = c.EditDate + 1; },
         "programmed", 2},
        {"changed by its dates alone", false, [](SettingsEntry_v20& c) { c.ProgDate = c.EditDate - 1; }, "changed", 2},
        {"programmed later elsewhere", true,
         [](SettingsEntry_v20& c) {
             c.ProgID = 0x7777;
             c.ProgDate = c.EditDate + 1000;
             c.PortLoc[1] ^= 1;
         },
         "programmed", 2},
    };
    const std::size_t count = std::size(cases);
    for (std::size_t i = 0; i < count; ++i) {
        SettingsEntry_v20 card = RealisticCard(static_cast<std::uint32_t>(100 + i), 1);
        card.UseSim = 1;
        card.BalEnable = 0;
        SaveCard(static_cast<int>(i), card);
    }
    {
        auto db = Loaded();
        for (std::size_t i = 0; i < count; ++i) {
            if (cases[i].programmed)
                db->StampProgrammed(static_cast<int>(i), static_cast<std::uint16_t>(0x100 + i), 46000);
        }
        ASSERT_TRUE(db->Save(kQuiet));
    }
    for (std::size_t i = 0; i < count; ++i) {
        SettingsEntry_v20 card = Loaded()->cards[i];
        card.EditDate = 46000.5;  // saved after the run
        cases[i].after(card);
        SaveCard(static_cast<int>(i), card);
    }

    const nlohmann::json list = nlohmann::json::parse(Cli({"list", "--json"}).out);
    ASSERT_EQ(list.size(), count);
    std::string stale;
    for (std::size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        const std::string code = std::to_string(list[i]["KodUoo"].get<std::uint32_t>());
        EXPECT_EQ(list[i]["state"], c.state) << c.what;
        const ProcessResult diff = Cli({"diff", code});
        if (c.diff == 2) {
            EXPECT_EQ(diff.status, 1) << c.what;
            EXPECT_EQ(diff.out, "") << c.what;
            EXPECT_NE(diff.err, "") << c.what;
        } else {
            EXPECT_EQ(diff.status, c.diff) << c.what << "\n" << diff.out << diff.err;
            // With a run to compare with, diff's answer is the state.
            EXPECT_EQ(diff.status == 0, list[i]["state"] == "programmed") << c.what;
        }
        if (c.state != std::string("programmed")) stale += code + " ";
    }
    std::string listed;
    for (const std::string& line : Lines(Cli({"list", "--stale"}).out)) listed += Columns(line)[1] + " ";
    EXPECT_EQ(listed, stale);

    ASSERT_EQ(Cli({"visits", "--pdf", "visits.pdf"}).status, 0);
    const std::string visits = OneLine(PdfText("visits.pdf", true));
    for (std::size_t i = 0; i < count; ++i) {
        const std::string code = " " + std::to_string(list[i]["KodUoo"].get<std::uint32_t>()) + " ";
        EXPECT_EQ(visits.find(code) != std::string::npos, cases[i].state != std::string("programmed")) << cases[i].what;
    }
}

TEST_F(CliHistoryTest, DamagedLinesAreCountedOnStandardError) {
    SaveCard(0, MakeCard(5));
    std::ofstream(std::string(kDatabaseFileName) + ".history", std::ios::app) << "garbage\n{\"torn\":";
    const ProcessResult r = Cli({"history", "5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Lines(r.out).size(), 4u) << r.out;  // the header, "Создана:", KodUoo and NCard
    EXPECT_EQ(r.err, "Пропущено повреждённых строк журнала изменений: 2\n");
}

// The journal is the code's, not the card's: a deleted card keeps its history.
TEST_F(CliHistoryTest, HistoryNeedsNoCard) {
    SaveCard(0, MakeCard(5));
    auto db = Loaded();
    const SettingsEntry_v20 before = db->cards[0];
    db->cards[0] = EmptyCard();
    db->NoteCardChange(HistoryAction::Delete, 0, before);
    ASSERT_TRUE(db->Save(kQuiet));
    const ProcessResult r = Cli({"history", "5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Columns(Lines(r.out)[0])[1], "delete");
    EXPECT_EQ(Lines(r.out)[1], "  Удалена:");
    EXPECT_EQ(Lines(r.out)[2], "    KodUoo: 5");

    const ProcessResult unknown = Cli({"history", "6"});
    EXPECT_EQ(unknown.status, 0);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(Cli({"history", "6", "--json"}).out, "[]\n");
    // A database copied without its journal: everything works, the history is empty.
    fs::create_directory("copy");
    fs::copy_file(kDatabaseFileName, "copy/db.9KT");
    EXPECT_EQ(Cli({"--db", "copy/db.9KT", "history", "5"}).out, "");
    EXPECT_EQ(Cli({"--db", "copy/db.9KT", "list"}).status, 0);
}

TEST_F(CliHistoryTest, MergeWritesAnEntryPerChangedCardAndAnUnwritableJournalIsOneLine) {
    SaveCard(0, MakeCard(1, 45000, "kept"));
    SaveCard(1, MakeCard(2, 45000, "old"));
    auto other = std::make_unique<CardTables>();
    other->cards[0] = MakeCard(1, 45000, "kept");
    other->cards[1] = MakeCard(2, 46000, "new");
    ASSERT_TRUE(SaveCardFile("in.9KT", other->cards.data(), kCardSlots, other->templ, kQuiet));
    const ProcessResult merge = Cli({"merge", "in.9KT"});
    ASSERT_EQ(merge.status, 0) << merge.err;
    EXPECT_EQ(merge.err, "");
    const std::vector<std::string> two = Lines(Cli({"history", "2"}).out);
    ASSERT_EQ(two.size(), 7u);  // the merge and its save before
    EXPECT_EQ(Columns(two[0])[1], "merge");
    EXPECT_EQ(Columns(two[0])[4], "файл " + (dir_ / "in.9KT").string());
    EXPECT_EQ(two[1], "  Object: old → new");
    EXPECT_EQ(Lines(Cli({"history", "1"}).out).size(), 5u);  // only its save

    const std::string journal = std::string(kDatabaseFileName) + ".history";
    ASSERT_EQ(::chmod(journal.c_str(), 0444), 0);
    other->cards[1] = MakeCard(2, 47000, "newer");
    other->cards[2] = MakeCard(3, 47000, "added");
    ASSERT_TRUE(SaveCardFile("in.9KT", other->cards.data(), kCardSlots, other->templ, kQuiet));
    const ProcessResult refused = Cli({"merge", "in.9KT"});
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.err,
              "Журнал изменений «ProgInfo_20.9KT.history» не удалось записать; изменения карточек "
              "сохраняются в БД, но в журнал не попадают.\n");
    EXPECT_EQ(std::string(CardText(LoadDb()->cards[2].Object)), "added");
}

// Cards in bulk leave one "apply" entry per stored card, naming the file, and
// none for a row that changed nothing; a card made from a device is a save.
TEST_F(CliHistoryTest, ApplyWritesAnEntryPerStoredCard) {
    SaveCard(0, RealisticCard(101, 1));
    SaveCard(1, RealisticCard(102, 2));
    std::ofstream("cards.csv") << "KodUoo;NCard;Object;Pin1;Pin2\n101;N101;Склад;1234;4321\n"
                                  "102;N102;Магазин №102;1234;4321\n103;N103;Новый;1234;4321\n";
    const ProcessResult apply = Cli({"apply", "cards.csv", "--template", "101"});
    ASSERT_EQ(apply.status, 0) << apply.err;
    const std::vector<std::string> changed = Lines(Cli({"history", "101"}).out);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(Columns(changed[0])[1], "apply");
    EXPECT_EQ(Columns(changed[0])[4], "файл " + (dir_ / "cards.csv").string());
    EXPECT_NE(std::find(changed.begin(), changed.end(), "  Object: Магазин №101 → Склад"), changed.end())
        << Cli({"history", "101"}).out;
    EXPECT_EQ(Columns(Lines(Cli({"history", "102"}).out)[0])[1], "save");  // unchanged: no entry
    EXPECT_EQ(Columns(Lines(Cli({"history", "103"}).out)[0])[1], "apply");
}

}  // namespace
