// How uoo9kt-cli meets a server: a password never on the command line, and
// each way a connection fails in its own words; commands not built for a
// server refuse before they touch anything.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "db/platform/local_system.h"
#include "db/storage/card_database.h"
#include "server_test.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

class ServerConnectTest : public ServerTest {};

TEST_F(ServerConnectTest, APasswordInTheConnectionStringIsRefusedUnshown) {
    for (const std::string& conninfo :
         {Conninfo() + " password=s3cret", std::string("postgresql://ivanov:s3cret@localhost/uoo9kt"),
          std::string("postgresql://localhost/uoo9kt?password=s3cret")}) {
        const ProcessResult r = Cli({"--server", conninfo, "list"});
        EXPECT_EQ(r.status, 1) << conninfo;
        EXPECT_EQ(r.err,
                  "Пароль в строке подключения не принимается: задайте его в ~/.pgpass (или в файле PGPASSFILE)\n");
        EXPECT_EQ(r.out, "");
    }
    const ProcessResult broken = Cli({"--server", "host='unclosed password=s3cret", "list"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err.find("s3cret"), std::string::npos) << broken.err;
}

TEST_F(ServerConnectTest, EachFailureToConnectHasItsOwnMessage) {
    const ProcessResult away = Cli({"--server", "host=/nonexistent dbname=cards", "list"});
    EXPECT_EQ(away.status, 1);
    EXPECT_EQ(away.err.rfind("Не удалось подключиться к серверу «/nonexistent/cards»: ", 0), 0u) << away.err;
    EXPECT_GT(away.err.size(), std::string("Не удалось подключиться к серверу «/nonexistent/cards»: \n").size());
    // libpq's reason comes as one line, its hint's indent gone.
    EXPECT_EQ(away.err.find_first_of("\t"), std::string::npos) << away.err;
    EXPECT_EQ(away.err.find('\n'), away.err.size() - 1) << away.err;

    Init();
    const std::string without = MakeRole("", "right");
    const std::string member = MakeRole("uoo9kt_operator", "right");

    ::setenv("PGPASSFILE", (dir_ / "none").c_str(), 1);
    const ProcessResult noPassword = As(member, {"list"});
    EXPECT_EQ(noPassword.status, 1);
    EXPECT_EQ(noPassword.err.find("требует пароль роли «" + member +
                                  "»: задайте его в ~/.pgpass (или в файле "
                                  "PGPASSFILE)\n"),
              noPassword.err.size() - std::string("требует пароль роли «" + member +
                                                  "»: задайте его в ~/.pgpass (или в файле PGPASSFILE)\n")
                                          .size())
        << noPassword.err;

    PasswordFile(member, "wrong");
    const ProcessResult refused = As(member, {"list"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("не принял вход роли «" + member + "»: "), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("wrong"), std::string::npos);

    PasswordFile(member, "right");
    const ProcessResult listed = As(member, {"list"});
    EXPECT_EQ(listed.status, 0) << listed.err;

    PasswordFile(without, "right");
    const ProcessResult noRights = As(without, {"list"});
    EXPECT_EQ(noRights.status, 1);
    EXPECT_EQ(noRights.err.rfind("Недостаточно прав на сервере: ", 0), 0u) << noRights.err;
}

// The README's way: the database's owner, who may create roles but is no
// superuser, makes the schema and pushes a file; the journal's lines keep
// their authors, and an operator's login reads the cards.
TEST_F(ServerConnectTest, TheDatabasesOwnerSetsItUp) {
    const std::string owner = MakeRole("", "owner-pw");
    Admin().Exec("ALTER ROLE " + owner + " CREATEROLE");
    Admin().Exec("ALTER DATABASE " + DatabaseName() + " OWNER TO " + owner);
    auto db = std::make_unique<CardDatabase>(kDatabaseFileName);
    db->cards[0] = RealisticCard(100, 1);
    db->NoteCardChange(HistoryAction::Save, 0, EmptyCard());
    ASSERT_TRUE(db->Save({}));

    PasswordFile(owner, "owner-pw");
    const ProcessResult init = As(owner, {"server", "init"});
    ASSERT_EQ(init.status, 0) << init.err;
    const ProcessResult push = As(owner, {"server", "push", kDatabaseFileName});
    ASSERT_EQ(push.status, 0) << push.err;
    EXPECT_EQ(push.out, "Карточек: 1, записей журнала изменений: 1\n");
    const PgResult journal = Admin().Exec("SELECT username, pushed FROM uoo9kt.journal");
    ASSERT_EQ(journal.Rows(), 1);
    EXPECT_EQ(journal.Value(0, 0), AccountUserName());
    EXPECT_EQ(journal.Value(0, 1), "t");

    const std::string operator_ = MakeRole("uoo9kt_operator", "operator-pw");
    PasswordFile(operator_, "operator-pw");
    const ProcessResult listed = As(operator_, {"show", "100"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, Cli({"show", "100"}).out);
    // Only the owner's push keeps the journal's authors, so nobody else's is taken.
    const ProcessResult refused = As(operator_, {"server", "push", kDatabaseFileName, "--replace"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Файл на сервер загружает только владелец базы карточек (роль «" + owner +
                               "», выполнившая server init), а не роль «" + operator_ + "»\n");
    EXPECT_EQ(Admin().Exec("SELECT count(*) FROM uoo9kt.journal").Value(0, 0), "1");
}

// --server names the database; an option naming a local one with it is a usage error.
TEST_F(ServerConnectTest, TheServerGoesWithNoLocalDatabase) {
    const ProcessResult both = Cli({"--server", "dbname=cards", "--db", "x.9KT", "list"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err.rfind("uoo9kt-cli: параметры --server и --db несовместимы\n", 0), 0u) << both.err;
    const ProcessResult noServer = Cli({"server", "init"});
    EXPECT_EQ(noServer.status, 2);
    EXPECT_EQ(noServer.err.rfind("uoo9kt-cli: команде server не хватает параметра --server\n", 0), 0u) << noServer.err;
}

}  // namespace
