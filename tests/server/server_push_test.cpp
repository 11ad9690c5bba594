// server init and server push, and export from a server: a file pushed comes
// back byte for byte, whatever layout it had.
#include <gtest/gtest.h>

#include "db/server/server_card_bytes.h"
#include "db/server/server_schema.h"
#include "db/storage/card_file.h"
#include "server_test.h"
#include "support/test_cards.h"

namespace {

using Bytes = std::vector<char>;

// A database as the program writes it: cards in slots with gaps between them,
// one at the last slot, and an empty slot that still holds bytes.
void WriteFileWithGaps(const std::filesystem::path& file) {
    auto tables = std::make_unique<CardTables>();
    tables->cards[0] = RealisticCard(100, 1);
    tables->cards[7] = RealisticCard(107, 7);
    tables->cards[kCardSlots - 1] = DistinctCard();
    tables->cards[3] = PatternCard(9, 3, kCardSize);
    // Both dates at zero make slot 3 count as empty although its other bytes stay set: a push of
    // this file reports three cards while the server holds four records.
    tables->cards[3].EditDate = 0;
    tables->cards[3].ProgDate = 0;
    tables->templ = PatternCard(1, 5, kCardSize);
    ASSERT_TRUE(SaveCardFile(file, tables->cards.data(), kCardSlots, tables->templ, {}));
}

// The previous release's layout: 784-byte cards and a 353-byte template card.
void WriteLegacyFile(const std::filesystem::path& file, int cards) {
    // Three cards give 3 * 784 + 353 = 2705 bytes, and no cards give the 353 bytes of the template
    // card alone.
    Bytes bytes(static_cast<std::size_t>(cards) * kLegacyCardSize + kLegacyTemplateSize);
    // The first bytes of cards 0, 1 and 2 come out as 0, 218 ((5488 + 1) % 251) and 185, so cards
    // that changed places would show in a comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 784) % 251);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a command reads it.
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class ServerPushTest : public ServerTest {};

// Each layout is exported twice, once straight from the file and once by way of the server, and
// the two results must match. The file's own export is the yardstick because a file in the old
// layout is not what export writes.
TEST_F(ServerPushTest, APushedFileExportsAsTheFileDatabaseExportsIt) {
    struct Case {
        const char* what;
        void (*write)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"cards with gaps", WriteFileWithGaps},
        {"legacy layout", [](const std::filesystem::path& f) { WriteLegacyFile(f, 3); }},
        {"legacy, empty", [](const std::filesystem::path& f) { WriteLegacyFile(f, 0); }},
        {"template card alone",
         [](const std::filesystem::path& f) {
             const SettingsEntry_v20 templ = PatternCard(2, 1, kCardSize);
             ASSERT_TRUE(SaveCardFile(f, nullptr, 0, templ, {}));
         }},
    };
    // One schema serves all four cases, so from the second on --replace has to clear what the case
    // before left; a leftover card would spoil the comparison.
    Init();
    for (const Case& c : cases) {
        c.write("in.9KT");
        // What the file database makes of the file: itself, when the program wrote it.
        ASSERT_EQ(Cli({"--db", "in.9KT", "export", "from-file.9KT"}).status, 0) << c.what;
        const ProcessResult push = ServerCli({"server", "push", "in.9KT", "--replace"});
        ASSERT_EQ(push.status, 0) << c.what << push.err;
        const ProcessResult exported = ServerCli({"export", "from-server.9KT"});
        ASSERT_EQ(exported.status, 0) << c.what << exported.err;
        EXPECT_EQ(exported.out + exported.err, "") << c.what;
        EXPECT_TRUE(ReadBytes("from-server.9KT") == ReadBytes("from-file.9KT")) << c.what;
    }
    // The loop compares two exports, which could share one mistake. Here the result is held
    // against the pushed file itself, which works because the program wrote it in its current
    // layout.
    WriteFileWithGaps("gaps.9KT");
    ASSERT_EQ(ServerCli({"server", "push", "gaps.9KT", "--replace"}).status, 0);
    ASSERT_EQ(ServerCli({"export", "again.9KT"}).status, 0);
    EXPECT_TRUE(ReadBytes("again.9KT") == ReadBytes("gaps.9KT"));
}

// The exports after the refusal, after the replacement and after the two bad files show which
// cards the server really holds, which the messages alone would not.
TEST_F(ServerPushTest, AServerWithCardsIsReplacedOnlyWhenAsked) {
    Init();
    WriteFileWithGaps("first.9KT");
    auto second = std::make_unique<CardTables>();
    second->cards[0] = RealisticCard(555, 5);
    ASSERT_TRUE(SaveCardFile("second.9KT", second->cards.data(), kCardSlots, second->templ, {}));

    // Init leaves the server without cards, so this push needs no --replace.
    const ProcessResult pushed = ServerCli({"server", "push", "first.9KT"});
    ASSERT_EQ(pushed.status, 0) << pushed.err;
    EXPECT_EQ(pushed.out, "Карточек: 3, записей журнала изменений: 0\n");

    const ProcessResult refused = ServerCli({"server", "push", "second.9KT"});
    EXPECT_EQ(refused.status, 1);
    // Four records against the three cards reported above: slots 0, 7 and the last hold cards, and
    // the emptied slot 3 is stored too, since its bytes must come back.
    EXPECT_EQ(refused.err,
              "На сервере уже есть карточки (записей: 4); заменить их файлом: server push FILE --replace\n");
    ASSERT_EQ(ServerCli({"export", "out.9KT"}).status, 0);
    EXPECT_TRUE(ReadBytes("out.9KT") == ReadBytes("first.9KT"));

    ASSERT_EQ(ServerCli({"server", "push", "second.9KT", "--replace"}).status, 0);
    ASSERT_EQ(ServerCli({"export", "out.9KT"}).status, 0);
    // second.9KT has a card in slot 0 alone, so equality also means that slots 3, 7 and the last
    // were cleared.
    EXPECT_TRUE(ReadBytes("out.9KT") == ReadBytes("second.9KT"));

    // A file that is no database, and one that is missing, change nothing.
    WriteBytes("bad.9KT", "short", 5);
    // With --replace the cards already there are no obstacle, so it is the file that gets this
    // push refused.
    const ProcessResult bad = ServerCli({"server", "push", "bad.9KT", "--replace"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Ошибка загрузки файла БД: bad.9KT\n");
    // Even without --replace on a server that has cards, the missing file is what gets reported.
    EXPECT_EQ(ServerCli({"server", "push", "missing.9KT"}).err, "Файл не найден: missing.9KT\n");
    ASSERT_EQ(ServerCli({"export", "out.9KT"}).status, 0);
    EXPECT_TRUE(ReadBytes("out.9KT") == ReadBytes("second.9KT"));
}

// A push is one transaction: one that fails at its last step (here the
// journal, which the server refuses) leaves cards, template card and journal
// as they were.
TEST_F(ServerPushTest, APushThatFailsPartWayChangesNothing) {
    // first.9KT has no journal beside it, so the journal is empty before the failing push, and the
    // count of 0 at the end is that same state.
    Init();
    WriteFileWithGaps("first.9KT");
    ASSERT_EQ(ServerCli({"server", "push", "first.9KT"}).status, 0);
    auto second = std::make_unique<CardTables>();
    second->cards[0] = RealisticCard(555, 5);
    ASSERT_TRUE(SaveCardFile("second.9KT", second->cards.data(), kCardSlots, second->templ, {}));
    // The journal goes by the database's name plus .history. It needs a line in it: the trigger
    // below fires for each inserted row, and without a row nothing would make the push fail.
    WriteBytes("second.9KT.history", "{}\n", 3);
    Admin().ExecScript(
        "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN RAISE EXCEPTION 'journal closed'; END $$;"
        "CREATE TRIGGER refuse BEFORE INSERT ON uoo9kt.journal FOR EACH ROW EXECUTE FUNCTION refuse();");

    const ProcessResult failed = ServerCli({"server", "push", "second.9KT", "--replace"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "journal closed\n");
    ASSERT_EQ(ServerCli({"export", "out.9KT"}).status, 0);
    EXPECT_TRUE(ReadBytes("out.9KT") == ReadBytes("first.9KT"));
    EXPECT_EQ(Admin().Exec("SELECT count(*) FROM uoo9kt.journal").Value(0, 0), "0");
}

// Init() is not called, because a database without the schema is the first state tested. The same
// database then goes through a fresh schema, a repeated init and a version newer than the
// program's.
TEST_F(ServerPushTest, InitMakesTheSchemaOnceAndRefusesANewerOne) {
    const ProcessResult missing = ServerCli({"list"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "На сервере нет базы карточек: выполните uoo9kt-cli --server '" + Conninfo() + "' server init\n");
    EXPECT_EQ(ServerCli({"server", "push", "x.9KT"}).status, 1);

    const ProcessResult made = ServerCli({"server", "init"});
    EXPECT_EQ(made.status, 0) << made.err;
    const std::string current = std::to_string(kServerSchemaVersion);
    EXPECT_EQ(made.out, "Схема базы на сервере создана (версия " + current + ")\n");
    WriteFileWithGaps("db.9KT");
    ASSERT_EQ(ServerCli({"server", "push", "db.9KT"}).status, 0);

    // Again: nothing is lost, the roles and grants stay.
    const ProcessResult again = ServerCli({"server", "init"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "Схема базы на сервере уже создана (версия " + current + ")\n");
    ASSERT_EQ(ServerCli({"export", "out.9KT"}).status, 0);
    EXPECT_TRUE(ReadBytes("out.9KT") == ReadBytes("db.9KT"));

    const std::string newer = std::to_string(kServerSchemaVersion + 1);
    // Only the recorded number changes and the tables stay as they are, so the refusals below rest
    // on that number alone.
    Admin().Exec("UPDATE uoo9kt.meta SET value = $1 WHERE key = 'schema_version'", {PgParam::Text(newer)});
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"server", "init"}, {"list"}, {"server", "push", "db.9KT", "--replace"}}) {
        const ProcessResult refused = ServerCli(words);
        EXPECT_EQ(refused.status, 1) << words[0];
        EXPECT_EQ(refused.err,
                  "Схема базы на сервере (версия " + newer + ") новее этой программы (версия " + current + ")\n")
            << words[0];
    }
    // The refused init has not set the number back to this program's version.
    EXPECT_EQ(Admin().Exec("SELECT value FROM uoo9kt.meta WHERE key = 'schema_version'").Value(0, 0), newer);
}

// A database made by the first release, cards on it, is brought up to date
// by init in one step, its cards kept, and every command refuses it until then.
TEST_F(ServerPushTest, InitUpgradesTheFirstSchemaKeepingItsCards) {
    // Roles belong to the whole cluster, while the database is this test's own. Another test may
    // have made them already (duplicate_object) or be making them at the same moment
    // (unique_violation), and either serves as well as creating them here.
    Admin().ExecScript(R"sql(
DO $$ BEGIN CREATE ROLE uoo9kt_operator NOLOGIN; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$;
DO $$ BEGIN CREATE ROLE uoo9kt_installer NOLOGIN; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$;
)sql");
    // Only the first step runs, and its version is recorded by hand in the next statement, so the
    // database stands where that step left it.
    Admin().ExecScript(ServerSchemaSteps()[0]);
    Admin().Exec("INSERT INTO uoo9kt.meta (key, value) VALUES ('schema_version', '1')");
    Admin().Exec("INSERT INTO uoo9kt.cards (slot, settings) VALUES (7, $1)",
                 {PgParam::Bytes(CardBytes(MakeCard(4321, 45000.5, "Sklad")), kPgBytea)});

    const ProcessResult old = ServerCli({"list"});
    EXPECT_EQ(old.status, 1);
    EXPECT_NE(old.err.find("(версия 1) старше этой программы"), std::string::npos) << old.err;

    const ProcessResult upgraded = ServerCli({"server", "init"});
    EXPECT_EQ(upgraded.status, 0) << upgraded.err;
    // However many steps lie between, init reports them as one move from version 1 to the current
    // one.
    EXPECT_EQ(upgraded.out,
              "Схема базы на сервере обновлена: версия 1 → " + std::to_string(kServerSchemaVersion) + "\n");
    const ProcessResult listed = ServerCli({"show", "4321"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("Sklad"), std::string::npos) << listed.out;
    // Exec throws when the server refuses a statement, so this also needs the editing table to
    // exist after the upgrade.
    EXPECT_EQ(Admin().Exec("SELECT count(*) FROM uoo9kt.editing").Value(0, 0), "0");
}

}  // namespace
