// Commands that write on a server: only the cards that changed since the
// command read them, each guarded by the version it read, with their journal
// entries, all in one transaction; a card another client saved meanwhile
// writes nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "db/platform/local_system.h"
#include "db/server/server_database.h"
#include "server_test.h"
#include "support/card_files.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCards = 40;

class ServerWriteTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        Init();
        codes_ = ConsoleCodes(kCards);
        for (int slot = 0; slot < kCards; ++slot)
            db_->cards[static_cast<std::size_t>(slot)] =
                RealisticCard(codes_[static_cast<std::size_t>(slot)], static_cast<std::uint8_t>(slot + 1));
        db_->templ = CompanyTemplate();
        SaveDb("pushed.9KT");
        ASSERT_EQ(ServerCli({"server", "push", "pushed.9KT"}).status, 0);
    }
    void Write(const std::string& file, const std::string& text) { WriteBytes(file, text.data(), text.size()); }
    // A CSV that gives the cards of slots [from, to) a new object.
    std::string ObjectsCsv(int from, int to) {
        std::string csv = "KodUoo,Object\n";
        for (int slot = from; slot < to; ++slot)
            csv += std::to_string(codes_[static_cast<std::size_t>(slot)]) + ",Склад " + std::to_string(slot) + "\n";
        return csv;
    }
    // Every card as pushed: no row saved since, no journal entry, no backup.
    void ExpectAsPushed() {
        EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.cards WHERE version = 1"), std::to_string(kCards));
        EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.journal"), "0");
        EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.backup_cards"), "0");
    }
    std::unique_ptr<ServerCardDatabase> Snapshot() {
        return ServerCardDatabase::Read(std::make_unique<PgConnection>(Conninfo(), "uoo9kt-tests"), Conninfo());
    }

    std::vector<std::uint32_t> codes_;
};

TEST_F(ServerWriteTest, ApplySavesOnlyTheChangedCardsWithTheirJournal) {
    Write("change.csv", ObjectsCsv(3, 5));
    const ProcessResult onFile = Cli({"--db", "pushed.9KT", "apply", "change.csv"});
    const ProcessResult applied = ServerCli({"apply", "change.csv"});
    ASSERT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out, onFile.out);
    EXPECT_EQ(applied.err, "");

    const PgResult saved =
        Admin().Exec("SELECT slot, version, saved_by, saved_host FROM uoo9kt.cards WHERE version <> 1 ORDER BY slot");
    ASSERT_EQ(saved.Rows(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(saved.Value(row, 0), std::to_string(3 + row));
        EXPECT_EQ(saved.Value(row, 1), "2");
        EXPECT_EQ(saved.Value(row, 2), Admin().User());
        EXPECT_EQ(saved.Value(row, 3), HostName());
    }
    const PgResult journal = Admin().Exec("SELECT slot, username, host, pushed FROM uoo9kt.journal ORDER BY id");
    ASSERT_EQ(journal.Rows(), 2);
    EXPECT_EQ(journal.Value(0, 0), "3");
    EXPECT_EQ(journal.Value(1, 1), Admin().User());
    EXPECT_EQ(journal.Value(1, 2), HostName());
    EXPECT_EQ(journal.Value(1, 3), "f");
    // The backup is the server's own copy of the cards as they were.
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.backup_cards"), std::to_string(kCards));

    const ProcessResult history = ServerCli({"history", std::to_string(codes_[3])});
    EXPECT_NE(history.out.find("apply\t" + Admin().User() + "@" + HostName() + "\tслот 3"), std::string::npos)
        << history.out;
    EXPECT_NE(history.out.find("Склад 3"), std::string::npos) << history.out;
}

// Two operators read the same cards; the one who saves second is told who
// came first, and none of his changes are written, his other cards included.
TEST_F(ServerWriteTest, ACardSavedByAnotherConnectionSinceItWasReadIsAConflict) {
    struct Case {
        const char* what;
        int slot;           // the card both change
        bool firstEmpties;  // the first one deletes it
        bool secondEmpties;
    };
    const Case cases[] = {
        {"both save", 5, false, false},
        {"the second deletes", 6, false, true},
        {"the first deletes", 7, true, false},
        {"both add to one free slot", 100, false, false},
    };
    int entries = 0;
    for (const Case& c : cases) {
        const auto first = Snapshot();
        const auto second = Snapshot();
        const auto at = static_cast<std::size_t>(c.slot);
        const SettingsEntry_v20 before = first->cards[at];
        first->cards[at] = c.firstEmpties ? EmptyCard() : RealisticCard(codes_[5] + 1000 + c.slot, 2);
        first->NoteCardChange(HistoryAction::Save, c.slot, before);
        ASSERT_TRUE(first->Save({})) << c.what;
        ++entries;

        second->cards[at] = c.secondEmpties ? EmptyCard() : RealisticCard(codes_[5] + 2000 + c.slot, 3);
        second->NoteCardChange(HistoryAction::Save, c.slot, before);
        second->cards[20].EditDate += 1;
        second->NoteCardChange(HistoryAction::Save, 20, first->cards[20]);
        std::string told;
        EXPECT_FALSE(second->Save([&](const std::string&, const std::string& text) { told = text; })) << c.what;
        const std::uint32_t code = IsSlotInUse(before) ? before.KodUoo : second->cards[at].KodUoo;
        EXPECT_TRUE(std::regex_match(told, std::regex("Карточку " + std::to_string(code) + " изменил " +
                                                      Admin().User() + " \\(ПК " + HostName() +
                                                      "\\) в \\d\\d:\\d\\d; ваши изменения не записаны")))
            << c.what << ": " << told;
        EXPECT_EQ(Query("SELECT version FROM uoo9kt.cards WHERE slot = 20"), "1") << c.what;
        EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.journal"), std::to_string(entries)) << c.what;
    }
}

// The command's read sees the card as it was; another operator's save of one
// row, committed while the command waits for that row, makes it write none.
TEST_F(ServerWriteTest, AConflictInTheMiddleOfAnApplyLeavesEveryRowAsItWas) {
    ::setenv("TZ", "UTC", 1);
    Write("change.csv", ObjectsCsv(0, kCards));
    Admin().Exec("BEGIN");
    Admin().Exec(
        "UPDATE uoo9kt.cards SET version = version + 1, saved_by = 'ivanov', saved_host = 'desk-3', "
        "saved_at = '2026-12-18 10:42:30+00' WHERE slot = 17");
    const ProcessResult applied = ServerCli({"apply", "change.csv"}, [&](pid_t) {
        PgConnection watch(Conninfo(), "uoo9kt-tests");
        for (int tries = 0; tries < 1000; ++tries) {
            const PgResult waiting = watch.Exec(
                "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'uoo9kt-cli' AND wait_event_type = "
                "'Lock'");
            if (waiting.Value(0, 0) == "1") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Admin().Exec("COMMIT");
    });
    EXPECT_EQ(applied.status, 1);
    EXPECT_EQ(applied.out, "");
    EXPECT_EQ(applied.err, "Карточку " + std::to_string(codes_[17]) +
                               " изменил ivanov (ПК desk-3) в 10:42; ваши изменения не записаны\n");
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.cards WHERE version = 1"), std::to_string(kCards - 1));
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.journal"), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.backup_cards"), "0");
}

// A failure on the server after the cards were written (here: the journal
// refuses its rows) takes the cards back with it.
TEST_F(ServerWriteTest, AServerFailurePartWayLeavesEveryRowAsItWas) {
    Admin().ExecScript(R"sql(
        CREATE FUNCTION uoo9kt.refuse() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN RAISE EXCEPTION 'журнал закрыт'; END $$;
        CREATE TRIGGER refuse BEFORE INSERT ON uoo9kt.journal FOR EACH ROW EXECUTE FUNCTION uoo9kt.refuse();
    )sql");
    Write("change.csv", ObjectsCsv(0, kCards));
    const ProcessResult applied = ServerCli({"apply", "change.csv"});
    EXPECT_EQ(applied.status, 1);
    EXPECT_EQ(applied.out, "");
    EXPECT_NE(applied.err.find("журнал закрыт"), std::string::npos) << applied.err;
    ExpectAsPushed();
}

// import, merge and import --undo answer as they do on a file and leave the
// server holding what the file database would; the backup is the server's.
TEST_F(ServerWriteTest, ImportMergeAndUndoDoWhatTheyDoOnAFile) {
    auto other = std::make_unique<CardTables>();
    for (int slot = 0; slot < 3; ++slot)
        other->cards[static_cast<std::size_t>(slot)] = RealisticCard(codes_[static_cast<std::size_t>(slot + 30)], 99);
    other->cards[5] = RealisticCard(4000000001u, 98);
    other->templ = EmptyCard();
    ASSERT_TRUE(SaveCardFile("other.9KT", other->cards.data(), kCardSlots, other->templ, {}));
    fs::copy_file("pushed.9KT", "local.9KT");
    const auto exported = [&](const std::vector<std::string>& where) {
        std::vector<std::string> words = where;
        words.insert(words.end(), {"export", "out.9KT"});
        EXPECT_EQ(Cli(words).status, 0);
        return ReadBytes("out.9KT");
    };
    const std::vector<std::string> server = {"--server", Conninfo()};
    const std::vector<std::string> file = {"--db", "local.9KT"};
    struct Step {
        std::vector<std::string> words;
        const char* backupCards;  // rows of the server's backup after it
    };
    const Step steps[] = {
        {{"import", "other.9KT"}, "40"}, {{"import", "--undo"}, "4"},  {{"merge", "other.9KT"}, "40"},
        {{"import", "--undo"}, "41"},    {{"import", "--undo"}, "40"},
    };
    for (const Step& step : steps) {
        std::vector<std::string> onServer = server, onFile = file;
        onServer.insert(onServer.end(), step.words.begin(), step.words.end());
        onFile.insert(onFile.end(), step.words.begin(), step.words.end());
        const ProcessResult expected = Cli(onFile);
        const ProcessResult got = Cli(onServer);
        const std::string what = step.words[0] + " " + step.words[1];
        EXPECT_EQ(got.status, expected.status) << what << ": " << got.err;
        EXPECT_EQ(got.status, 0) << what;
        EXPECT_EQ(got.out, expected.out) << what;
        EXPECT_EQ(got.err, expected.err) << what;
        EXPECT_TRUE(exported(server) == exported(file)) << what;
        EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.backup_cards"), step.backupCards) << what;
    }
    // One entry for each card that changed, as the file's journal has them.
    std::ifstream journal("local.9KT.history");
    const auto lines = std::count(std::istreambuf_iterator<char>(journal), {}, '\n');
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.journal"), std::to_string(lines));
}

TEST_F(ServerWriteTest, UndoWithoutABackupAndImportWithoutAFileAreRefused) {
    const ProcessResult none = ServerCli({"import", "--undo"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "На сервере нет резервной копии карточек: импорта, слияния или apply ещё не было\n");
    const ProcessResult noFile = Cli({"--db", "pushed.9KT", "import", "--undo"});
    EXPECT_EQ(noFile.status, 1);
    EXPECT_EQ(noFile.err, "Файл не найден: DB_BACKUP.BAK\n");
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"import"}, std::vector<std::string>{"import", "--undo", "pushed.9KT"}}) {
        EXPECT_EQ(ServerCli(words).status, 2) << words.size();
    }
    ExpectAsPushed();
}

// An installer reads the cards but may not save, import or merge any: the
// server refuses, and nothing changes.
TEST_F(ServerWriteTest, AnInstallerMayNotChangeCards) {
    const std::string installer = MakeRole("uoo9kt_installer", "installer-pw");
    PasswordFile(installer, "installer-pw");
    Write("change.csv", ObjectsCsv(0, 2));
    const std::vector<std::vector<std::string>> commands = {{"apply", "change.csv"},
                                                            {"import", "pushed.9KT"},
                                                            {"merge", "pushed.9KT"}};
    for (const std::vector<std::string>& words : commands) {
        const ProcessResult r = As(installer, words);
        EXPECT_EQ(r.status, 1) << words[0];
        EXPECT_EQ(r.err.rfind("Недостаточно прав на сервере: ", 0), 0u) << words[0] << ": " << r.err;
    }
    EXPECT_EQ(As(installer, {"apply", "change.csv", "--dry-run"}).status, 0);
    ExpectAsPushed();
}

}  // namespace
