// What the server itself lets each role do, whatever a client sends: an
// installer reads cards and has its runs stamped, and no role changes the
// journal or writes another's name into it.
#include <gtest/gtest.h>

#include <cstring>

#include "db/history/history_stamp.h"
#include "db/server/server_journal.h"
#include "server_test.h"
#include "support/test_cards.h"

namespace {

std::string Bytes(const SettingsEntry_v20& card) { return {reinterpret_cast<const char*>(&card), kCardSize}; }

class ServerRightsTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        Init();
        auto tables = std::make_unique<CardTables>();
        tables->cards[4] = RealisticCard(104, 4);
        ASSERT_TRUE(SaveCardFile("db.9KT", tables->cards.data(), kCardSlots, tables->templ, {}));
        ASSERT_EQ(ServerCli({"server", "push", "db.9KT"}).status, 0);
        card_ = tables->cards[4];
    }
    // Runs `sql` as `role` (the session's own user, as after its login); the
    // server's SQLSTATE when it refuses, "" when it does it.
    std::string As(const std::string& role, const std::string& sql, const std::vector<PgParam>& params = {}) {
        Admin().Exec("SET SESSION AUTHORIZATION " + role);
        std::string state;
        try {
            Admin().Exec(sql, params);
        } catch (const ServerError& e) {
            state = e.sqlstate;
        }
        Admin().Exec("RESET SESSION AUTHORIZATION");
        return state;
    }
    std::string Stamp(const std::string& role, long version, const SettingsEntry_v20& card) {
        return As(role, "SELECT uoo9kt.stamp_card(4, $1, $2, NULL)",
                  {PgParam::Text(std::to_string(version)), PgParam::Bytes(Bytes(card), kPgBytea)});
    }

    SettingsEntry_v20 card_{};
};

TEST_F(ServerRightsTest, EachRoleMayDoWhatItsGroupMay) {
    const std::string installer = MakeRole("uoo9kt_installer");
    const std::string operator_ = MakeRole("uoo9kt_operator");
    const std::string nobody = MakeRole("");
    struct Case {
        const char* sql;
        const char* installer;  // SQLSTATE for the installer, "" when allowed
        const char* operator_;
        const char* nobody;
    };
    const Case cases[] = {
        {"SELECT count(*) FROM uoo9kt.cards", "", "", "42501"},
        {"SELECT count(*) FROM uoo9kt.journal", "", "", "42501"},
        {"UPDATE uoo9kt.cards SET version = version + 1", "42501", "", "42501"},
        {"DELETE FROM uoo9kt.cards WHERE slot = 4", "42501", "", "42501"},
        {"INSERT INTO uoo9kt.cards (slot, settings) SELECT 9, settings FROM uoo9kt.cards WHERE slot = 4", "42501", "",
         "42501"},
        {"UPDATE uoo9kt.template SET settings = settings", "42501", "", "42501"},
        {"INSERT INTO uoo9kt.journal (entry) VALUES (decode('7b7d', 'hex'))", "", "", "42501"},
        {"UPDATE uoo9kt.journal SET username = 'x'", "42501", "42501", "42501"},
        {"DELETE FROM uoo9kt.journal", "42501", "42501", "42501"},
        {"TRUNCATE uoo9kt.journal", "42501", "42501", "42501"},
        {"UPDATE uoo9kt.meta SET value = '1'", "42501", "42501", "42501"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(As(installer, c.sql), c.installer) << "installer: " << c.sql;
        EXPECT_EQ(As(operator_, c.sql), c.operator_) << "operator: " << c.sql;
        EXPECT_EQ(As(nobody, c.sql), c.nobody) << "no group: " << c.sql;
    }
}

TEST_F(ServerRightsTest, TheStampChangesOnlyTheProgrammingDateAndIds) {
    const std::string installer = MakeRole("uoo9kt_installer");
    SettingsEntry_v20 stamped = card_;
    stamped.ProgDate = 46001.25;
    stamped.PrevProgID = stamped.ProgID;
    stamped.ProgID = 0x4242;
    SettingsEntry_v20 otherByte = stamped;
    otherByte.PortLoc[1] ^= 1;
    SettingsEntry_v20 editDate = stamped;
    editDate.EditDate += 1;

    EXPECT_EQ(Stamp(installer, 1, otherByte), "42501");
    EXPECT_EQ(Stamp(installer, 1, editDate), "42501");
    EXPECT_EQ(As(installer, "SELECT uoo9kt.stamp_card(4, NULL, $1, NULL)", {PgParam::Bytes(Bytes(stamped), kPgBytea)}),
              "40001");
    EXPECT_EQ(As(installer, "SELECT uoo9kt.stamp_card(4, 1, NULL, NULL)"), "42501");
    EXPECT_EQ(Stamp(installer, 1, stamped), "");
    // The version it read is gone: a second stamp from the same reading is refused.
    EXPECT_EQ(Stamp(installer, 1, stamped), "40001");
    EXPECT_EQ(As(installer, "SELECT uoo9kt.stamp_card(5, 1, $1, NULL)", {PgParam::Bytes(Bytes(stamped), kPgBytea)}),
              "P0002");

    const PgResult row = Admin().Exec("SELECT settings, version, saved_by FROM uoo9kt.cards WHERE slot = 4", {}, true);
    EXPECT_TRUE(row.Value(0, 0) == Bytes(stamped));
    EXPECT_EQ(Admin().Exec("SELECT version, saved_by FROM uoo9kt.cards WHERE slot = 4").Value(0, 1), installer);
    EXPECT_EQ(Admin().Exec("SELECT version FROM uoo9kt.cards WHERE slot = 4").Value(0, 0), "2");
}

TEST_F(ServerRightsTest, TheServerNamesTheJournalsWriter) {
    const std::string installer = MakeRole("uoo9kt_installer");
    const std::string operator_ = MakeRole("uoo9kt_operator");
    const std::string insert =
        "INSERT INTO uoo9kt.journal (entry, username, at, pushed) "
        "VALUES (decode('7b7d', 'hex'), 'mallory', '2000-01-01', $1)";
    // A client's name and time give way to the server's, and only the schema owner's push keeps a line's author.
    ASSERT_EQ(As(installer, insert, {PgParam::Text("false")}), "");
    ASSERT_EQ(As(installer, insert, {PgParam::Text("true")}), "");
    ASSERT_EQ(As(operator_, insert, {PgParam::Text("false")}), "");
    ASSERT_EQ(As(operator_, insert, {PgParam::Text("true")}), "");
    Admin().Exec(insert, {PgParam::Text("true")});
    const PgResult rows =
        Admin().Exec("SELECT username, at > now() - interval '1 hour', pushed FROM uoo9kt.journal ORDER BY id");
    ASSERT_EQ(rows.Rows(), 5);
    const std::vector<std::vector<std::string>> expected = {{installer, "t", "f"},
                                                            {installer, "t", "f"},
                                                            {operator_, "t", "f"},
                                                            {operator_, "t", "f"},
                                                            {"mallory", "f", "t"}};
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(rows.Value(row, column),
                      expected[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)])
                << row << " " << column;
    }
}

// history reads who wrote an entry and when from the server's row, not from
// what the client put in the line: a name typed into an entry through psql
// does not reach the operator.
TEST_F(ServerRightsTest, HistoryNamesTheRoleTheServerAuthenticated) {
    const std::string installer = MakeRole("uoo9kt_installer");
    const std::string forged =
        R"({"action":"save","time":"2000-01-01T00:00:00+00:00","user":"mallory","host":"desk-9","version":"2.15",)"
        R"("code":104,"slot":4,"changed":{"APN1":["a","b"]}})";
    ASSERT_EQ(As(installer, "INSERT INTO uoo9kt.journal (entry, slot, host) VALUES ($1, 4, 'pult-2')",
                 {PgParam::Bytes(forged, kPgBytea)}),
              "");
    const ProcessResult history = ServerCli({"history", "104"});
    ASSERT_EQ(history.status, 0) << history.err;
    EXPECT_NE(history.out.find("\t" + installer + "@pult-2\t"), std::string::npos) << history.out;
    EXPECT_EQ(history.out.find("mallory"), std::string::npos) << history.out;
    EXPECT_EQ(history.out.find("2000-01-01"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find("APN1: a → b"), std::string::npos) << history.out;
}

// An entry the program wrote reads the same once the server's stamp is on
// it, but for that stamp; a damaged line stays damaged.
TEST(ServerJournalStamp, OnlyTheStampChanges) {
    const std::string written =
        R"({"action":"save","time":"2026-12-16T10:20:30+03:00","user":"root","host":"pult-2","version":"2.15",)"
        R"("code":777,"slot":0,"changed":{"Object":["Склад №1","Склад \"Юг\""],"Port":[1,2]}})";
    const std::string stamped = WithServerStamp(written, 1'800'000'000, "ivanov", std::nullopt);
    const std::string time = LocalTimeWithOffset(1'800'000'000);
    EXPECT_EQ(stamped, R"({"action":"save","time":")" + time +
                           R"(","user":"ivanov","host":"pult-2","version":"2.15",)" +
                           written.substr(written.find(R"("code")")));
    EXPECT_EQ(WithServerStamp("{\"action\":\"sa", 0, "ivanov", "h"), "{\"action\":\"sa");
    EXPECT_EQ(WithServerStamp("[1,2]", 0, "ivanov", "h"), "[1,2]");
}

}  // namespace
