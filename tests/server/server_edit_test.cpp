// Several windows on one server: a card being edited is held by its window's
// session and named to the others; commands that would overwrite it refuse;
// a client that dies lets it go at once; and every change reaches the other
// windows as a notice they read the server by.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <regex>
#include <thread>

#include "db/platform/local_system.h"
#include "db/server/server_database.h"
#include "server_test.h"
#include "support/test_cards.h"

namespace {

// Cards that pass the form's checks, so that an apply on them gets as far as writing.
constexpr std::uint32_t kCodes[] = {101, 202, 303};

class ServerEditTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        Init();
        for (std::size_t slot = 0; slot < std::size(kCodes); ++slot)
            db_->cards[slot] = RealisticCard(kCodes[slot], static_cast<std::uint8_t>(slot + 1));
        SaveDb("pushed.9KT");
        ASSERT_EQ(ServerCli({"server", "push", "pushed.9KT"}).status, 0);
    }
    std::unique_ptr<ServerCardDatabase> Window(const std::string& role = {}, const std::string& password = {}) {
        const std::string conninfo = role.empty() ? Conninfo() : Conninfo() + " user=" + role;
        return ServerCardDatabase::Read(std::make_unique<PgConnection>(conninfo, "uoo9kt", password), conninfo);
    }
};

// What "Карточку 202 редактирует …" names: the role, this computer, the time.
std::string HeldText(const std::string& user) {
    return "Карточку 202 редактирует " + user + " \\(ПК " + HostName() + "\\) с \\d\\d:\\d\\d";
}

TEST_F(ServerEditTest, ACardBeingEditedIsNamedToOthersAndRefusedToCommands) {
    const std::string ivanov = MakeRole("uoo9kt_operator", "pw-ivanov");
    const auto first = Window(ivanov, "pw-ivanov");
    const auto second = Window();
    EXPECT_EQ(first->HoldForEditing(1), std::nullopt);
    EXPECT_EQ(first->HoldForEditing(0), std::nullopt) << "one window may hold two cards";

    const std::optional<std::string> refused = second->HoldForEditing(1);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(std::regex_match(*refused, std::regex(HeldText(ivanov)))) << *refused;
    ASSERT_TRUE(second->EditedBy(1));
    EXPECT_EQ(second->EditedBy(1)->user, ivanov);

    // The commands see it too; the holder's own save goes through.
    const ProcessResult shown = ServerCli({"show", "202", "--json"});
    EXPECT_TRUE(std::regex_search(shown.out, std::regex("\"editing\": \\{\"user\": \"" + ivanov + "\", \"host\": \"" +
                                                        HostName() + "\", \"since\": \"20")))
        << shown.out;
    const std::string listed = ServerCli({"list", "--json"}).out;
    EXPECT_EQ(std::regex_search(listed, std::regex("\"KodUoo\": 101,[^\n]*\"editing\"")), true) << listed;
    EXPECT_EQ(std::regex_search(listed, std::regex("\"KodUoo\": 303,[^\n]*\"editing\"")), false) << listed;

    const std::string csv = "KodUoo,Object\n101,A\n202,B\n303,C\n";
    WriteBytes("objects.csv", csv.data(), csv.size());
    const ProcessResult applied = ServerCli({"apply", "objects.csv"});
    EXPECT_EQ(applied.status, 1);
    EXPECT_TRUE(std::regex_match(applied.err, std::regex("Эти карточки сейчас редактируют; ничего не записано:\n"
                                                         "Карточку 101 редактирует [^\n]*\n" +
                                                         HeldText(ivanov) + "\n")))
        << applied.err;
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.cards WHERE version > 1"), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.journal"), "0");

    first->cards[1].Flags ^= 1;
    EXPECT_TRUE(first->Save({}));

    first->ReleaseEditing(1);
    first->ReleaseEditing(0);
    EXPECT_EQ(second->HoldForEditing(1), std::nullopt);
    second->RefreshEditors();
    EXPECT_FALSE(second->EditedBy(1)) << "its own hold is none of another's";
    EXPECT_NE(ServerCli({"show", "202", "--json"}).out.find("\"user\": \"uoo9kt_test\""), std::string::npos);
    first->RefreshEditors();
    ASSERT_TRUE(first->EditedBy(1));
    EXPECT_EQ(first->EditedBy(1)->user, "uoo9kt_test");
}

TEST_F(ServerEditTest, AnInstallerMayNotHoldACardForEditing) {
    const std::string petrov = MakeRole("uoo9kt_installer", "pw-petrov");
    const auto window = Window(petrov, "pw-petrov");
    const std::optional<std::string> refused = window->HoldForEditing(1);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->rfind("Недостаточно прав на сервере", 0), 0u) << *refused;
    EXPECT_EQ(Window()->HoldForEditing(1), std::nullopt) << "the refused hold was let go";
}

// A window killed while it edits: the server lets the card go with its session.
TEST_F(ServerEditTest, AClientKilledWhileHoldingACardLetsItGo) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        const auto window = Window();
        const char held = window->HoldForEditing(2) ? 'n' : 'y';
        (void)!::write(ready[1], &held, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(held, 'y');
    const auto other = Window();
    EXPECT_TRUE(other->HoldForEditing(2));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The server hears the socket close as soon as it reads it.
    std::optional<std::string> refused = other->HoldForEditing(2);
    for (int tries = 0; refused && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        refused = other->HoldForEditing(2);
    }
    EXPECT_EQ(refused, std::nullopt);
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.editing WHERE slot = 2 AND pid = pg_backend_pid()"), "0");
}

// The notices a connection hears on the channel uoo9kt, in their order.
class Notices {
public:
    explicit Notices(PgConnection& listener) : listener_(listener) { listener_.Exec("LISTEN uoo9kt"); }
    // Whether `notice` comes (waiting a bounded while); those before it are let go.
    bool Hear(const std::string& notice) {
        for (int tries = 0; tries < 50; ++tries) {
            while (!heard_.empty()) {
                const bool found = heard_.front() == notice;
                heard_.pop_front();
                if (found) return true;
            }
            pollfd watch{listener_.Socket(), POLLIN, 0};
            ::poll(&watch, 1, 100);
            for (std::string& heard : listener_.TakeNotices("uoo9kt")) heard_.push_back(std::move(heard));
        }
        return false;
    }

private:
    PgConnection& listener_;
    std::deque<std::string> heard_;
};

TEST_F(ServerEditTest, OtherWindowsHearEveryChangeAndTakeItButTheCardTheyEdit) {
    PgConnection listener(Conninfo(), "uoo9kt");
    Notices notices(listener);
    const auto writer = Window();
    const auto reader = Window();

    for (const int slot : {0, 2}) {
        const SettingsEntry_v20 before = writer->cards[static_cast<std::size_t>(slot)];
        writer->cards[static_cast<std::size_t>(slot)].Flags ^= 1;
        writer->NoteCardChange(HistoryAction::Save, slot, before);
    }
    ASSERT_TRUE(writer->Save({}));
    EXPECT_TRUE(notices.Hear("cards 0,2"));
    EXPECT_TRUE(notices.Hear("journal"));

    // The reader edits card 2: it keeps the card it edits as it read it.
    EXPECT_EQ(reader->RefreshCards({0, 2}, 2), std::vector<int>{0});
    EXPECT_EQ(reader->cards[0].Flags, writer->cards[0].Flags);
    EXPECT_NE(reader->cards[2].Flags, writer->cards[2].Flags);
    EXPECT_TRUE(reader->RefreshJournal());
    EXPECT_FALSE(reader->RefreshJournal()) << "only new entries";

    // Deleted elsewhere: the slot empties here too.
    writer->cards[0] = EmptyCard();
    ASSERT_TRUE(writer->Save({}));
    EXPECT_TRUE(notices.Hear("cards 0"));
    EXPECT_EQ(reader->RefreshAllCards(-1), (std::vector<int>{0, 2}));
    EXPECT_FALSE(IsSlotInUse(reader->cards[0]));

    // A save of the refreshed cards conflicts with nothing.
    reader->cards[2].Flags ^= 2;
    EXPECT_TRUE(reader->Save({}));

    EXPECT_EQ(reader->HoldForEditing(1), std::nullopt);
    EXPECT_TRUE(notices.Hear("editing"));
}

}  // namespace
