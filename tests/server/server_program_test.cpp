// program and verify on a server: an installer, who may not save cards, has
// its runs stamped through the server's stamp function with their journal
// entries, and a card being programmed is held against a second program.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "db/platform/local_system.h"
#include "db/server/server_database.h"
#include "device/device_image.h"
#include "server_test.h"
#include "support/sim_process.h"
#include "support/sim_sequence.h"
#include "support/test_cards.h"

namespace {

class ServerProgramTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        Init();
        db_->cards[3] = VerifiedCard();
        SaveDb("pushed.9KT");
        ASSERT_EQ(ServerCli({"server", "push", "pushed.9KT"}).status, 0);
        installer_ = MakeRole("uoo9kt_installer", "installer-pw");
        PasswordFile(installer_, "installer-pw");
    }
    // Until a program holds a card of this test's database (advisory locks of
    // the other tests' databases are theirs).
    void WaitUntilHeld() {
        PgConnection watch(Conninfo(), "uoo9kt-tests");
        for (int tries = 0; tries < 1000; ++tries) {
            if (watch
                    .Exec("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND database = "
                          "(SELECT oid FROM pg_database WHERE datname = current_database())")
                    .Value(0, 0) == "1")
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "no program held the card";
    }

    std::string installer_;
};

TEST_F(ServerProgramTest, AnInstallerProgramsAndVerifiesACard) {
    SimProcess sim(UOO9KT_SIM, {"--no-pacing"});
    const ProcessResult program = As(installer_, {"program", "777", "--port", sim.Path(), "--verify"});
    ASSERT_EQ(program.status, 0) << program.err;
    ASSERT_EQ(program.out.size(), 5u + std::string("Совпадает\n").size()) << program.out;
    EXPECT_EQ(program.out.substr(5), "Совпадает\n");

    const PgResult card = Admin().Exec("SELECT version, saved_by, saved_host FROM uoo9kt.cards WHERE slot = 3");
    EXPECT_EQ(card.Value(0, 0), "2");
    EXPECT_EQ(card.Value(0, 1), installer_);
    EXPECT_EQ(card.Value(0, 2), HostName());
    const ProcessResult shown = ServerCli({"show", "777"});
    const unsigned long id = std::stoul(program.out.substr(0, 4), nullptr, 16);
    EXPECT_NE(shown.out.find("\nProgID: " + std::to_string(id) + "\n"), std::string::npos) << shown.out;

    const ProcessResult verify = As(installer_, {"verify", "777", "--port", sim.Path()});
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_EQ(verify.out, "Совпадает\n");
    // The program entry, its check, and verify's own check, each the installer's.
    const PgResult entries =
        Admin().Exec("SELECT username, slot, convert_from(entry, 'UTF8') FROM uoo9kt.journal ORDER BY id");
    ASSERT_EQ(entries.Rows(), 3);
    const char* const actions[] = {"program", "check", "check"};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(entries.Value(row, 0), installer_) << row;
        EXPECT_EQ(entries.Value(row, 1), "3") << row;
        EXPECT_EQ(std::string(entries.Value(row, 2)).rfind(std::string("{\"action\":\"") + actions[row] + "\"", 0), 0u)
            << entries.Value(row, 2);
    }
    const ProcessResult diff = ServerCli({"diff", "777"});
    EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
}

// The first program holds the card; a second one, run while the first
// writes its device, is told who holds it and writes neither device nor card.
TEST_F(ServerProgramTest, ASecondProgramOfOneCardIsToldWhoIsProgrammingIt) {
    SimProcess slow(UOO9KT_SIM, {"--ready-gap", "3000"});
    SimProcess other(UOO9KT_SIM, {"--no-pacing"});
    ProcessResult second;
    const ProcessResult first = As(installer_, {"program", "777", "--port", slow.Path()}, [&](pid_t) {
        WaitUntilHeld();
        second = ServerCli({"program", "777", "--port", other.Path()});
    });
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "Карточку 777 программирует " + installer_ + " (ПК " + HostName() + "); прибор не записан\n");
    EXPECT_EQ(other.Count("tx end"), 0);
    EXPECT_EQ(Query("SELECT version FROM uoo9kt.cards WHERE slot = 3"), "2");
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.journal"), "1");
}

// A card saved by an operator after the program read it is not stamped over:
// the stamp is refused as a save would be, its entry with it.
TEST_F(ServerProgramTest, AStampOnACardSavedSinceItWasReadIsAConflict) {
    const auto snapshot = [&] {
        return ServerCardDatabase::Read(std::make_unique<PgConnection>(Conninfo(), "uoo9kt-tests"), Conninfo());
    };
    const auto programming = snapshot();
    const auto editing = snapshot();
    editing->cards[3].EditDate += 1;
    ASSERT_TRUE(editing->Save({}));
    programming->StampProgrammed(3, 0x4242, 46000.5);
    std::string told;
    EXPECT_FALSE(programming->Save([&](const std::string&, const std::string& text) { told = text; }));
    EXPECT_EQ(told.rfind("Карточку 777 изменил " + Admin().User() + " (ПК " + HostName() + ") в ", 0), 0u) << told;
    EXPECT_EQ(Query("SELECT version FROM uoo9kt.cards WHERE slot = 3"), "2");
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.journal"), "0");
}

// A device no card has is added on the server as a new card, with its
// journal entry; the same device again finds its card there.
TEST_F(ServerProgramTest, ReadNewCardAddsTheDeviceOnTheServer) {
    const SettingsEntry_v20 field = RealisticCard(555, 0x55);
    std::uint8_t image[kImageLengthGen2];
    std::uint16_t crc = 0;
    std::mt19937 random(3);
    const int length = BuildDeviceImage(&field, image, &crc, 2, random);
    WriteBytes("field.bin", reinterpret_cast<const char*>(image), static_cast<std::size_t>(length));
    SimProcess sim(UOO9KT_SIM, {"--no-pacing", "--image", "field.bin"});
    const ProcessResult read = ServerCli({"read", "--new-card", "N5", "--port", sim.Path()});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.out.find("Карточка с кодом 555 добавлена в слот 0\n"), std::string::npos) << read.out;
    const PgResult row = Admin().Exec("SELECT version, saved_by, saved_host FROM uoo9kt.cards WHERE slot = 0");
    ASSERT_EQ(row.Rows(), 1);
    EXPECT_EQ(row.Value(0, 0), "1");
    EXPECT_EQ(row.Value(0, 1), Admin().User());
    EXPECT_EQ(row.Value(0, 2), HostName());
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.journal WHERE slot = 0"), "1");
    EXPECT_EQ(ServerCli({"show", "555"}).status, 0);

    SimProcess again(UOO9KT_SIM, {"--no-pacing", "--image", "field.bin"});
    const ProcessResult twice = ServerCli({"read", "--new-card", "N6", "--port", again.Path()});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("Карточка с кодом 555 уже есть в базе (слот 0)"), std::string::npos) << twice.err;
    // An installer may not add one.
    SimProcess third(UOO9KT_SIM, {"--no-pacing", "--image", "field.bin"});
    Admin().Exec("DELETE FROM uoo9kt.cards WHERE slot = 0");
    const ProcessResult refused = As(installer_, {"read", "--new-card", "N7", "--port", third.Path()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Недостаточно прав на сервере: "), std::string::npos) << refused.err;
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.cards WHERE slot = 0"), "0");
}

// The programming line on a server: an installer's line stamps its cards as
// program does; a card another program holds stops the line before any
// device is written.
TEST_F(ServerProgramTest, AnInstallersLineStampsItsCardsUnlessOneIsHeld) {
    SimProcess slow(UOO9KT_SIM, {"--ready-gap", "3000"});
    std::unique_ptr<SimProcess> devices = StartSimSequence(UOO9KT_SIM, BlankDevices(1));
    ProcessResult held;
    const ProcessResult program = ServerCli({"program", "777", "--port", slow.Path()}, [&](pid_t) {
        WaitUntilHeld();
        held = As(installer_, {"line", "777", "--port", devices->Path()});
    });
    ASSERT_EQ(program.status, 0) << program.err;
    EXPECT_EQ(held.status, 1);
    EXPECT_EQ(held.out, "");
    EXPECT_EQ(held.err,
              "Карточку 777 программирует " + Admin().User() + " (ПК " + HostName() + "); прибор не записан\n");
    EXPECT_EQ(devices->Count("tx end"), 0);

    const ProcessResult line = As(installer_, {"line", "777", "--port", devices->Path()});
    ASSERT_EQ(line.status, 0) << line.err;
    EXPECT_EQ(line.out.rfind("777\tготово\t", 0), 0u) << line.out;
    const PgResult card = Admin().Exec("SELECT version, saved_by FROM uoo9kt.cards WHERE slot = 3");
    EXPECT_EQ(card.Value(0, 0), "3");
    EXPECT_EQ(card.Value(0, 1), installer_);
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.journal WHERE username = '" + installer_ + "'"), "1");
}

}  // namespace
