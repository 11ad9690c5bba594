// A write cut off on its way: the CLI's connection ended by the server, or
// the server restarted under it, while an apply of 9000 rows or a line's
// stamp is inside its transaction. The server keeps all of it or none, and
// the CLI says that it failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <memory>
#include <thread>

#include "db/storage/card_database.h"
#include "own_cluster_test.h"
#include "server_test.h"
#include "support/card_files.h"
#include "support/sim_sequence.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

// A trigger holds the CLI's transaction at one point of its writes (its
// backend sleeps there), so the cut falls at that point and not a moment later.
struct Pause {
    const char* what;
    const char* table;
    const char* trigger;  // the CREATE statement up to its WHEN
};
const Pause kWhileCards{"while the cards are written", "uoo9kt.cards",
                        "CREATE TRIGGER pause BEFORE UPDATE ON uoo9kt.cards FOR EACH ROW"};
const Pause kWhileJournal{"while the journal is written", "uoo9kt.journal",
                          "CREATE TRIGGER pause BEFORE INSERT ON uoo9kt.journal FOR EACH ROW"};
// A deferred trigger runs inside COMMIT, before the transaction counts as committed.
const Pause kAtCommit{"at the commit", "uoo9kt.journal",
                      "CREATE CONSTRAINT TRIGGER pause AFTER INSERT ON uoo9kt.journal "
                      "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW"};

// The cards, versions, journal and backup of the test's database.
struct ServerState {
    std::map<int, std::string> settings;
    std::map<int, std::string> versions;
    std::vector<std::string> entries;  // those a client wrote, in their order
    int backup = 0;                    // cards in the server's backup
};

// How a write cut off left the server: as before it, or holding all of it.
enum class Outcome { None, All, Torn };

std::ostream& operator<<(std::ostream& out, Outcome outcome) {
    const char* const names[] = {"nothing written", "all written", "torn"};
    return out << names[static_cast<int>(outcome)];
}

class ServerCutTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (HasFatalFailure()) return;
        Init();
        Admin().ExecScript(
            "CREATE FUNCTION public.pause() RETURNS trigger LANGUAGE plpgsql AS "
            "$$ BEGIN PERFORM pg_sleep(60); RETURN NEW; END $$");
    }

    // The cut: here the server ends the CLI's connection (a program holding
    // a card names its host after the program's name).
    virtual void Cut() {
        Admin().Exec(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
            "WHERE application_name LIKE 'uoo9kt-cli%' AND datname = current_database()");
    }

    // 9000 cards made by apply into a file, as an operator would make them,
    // and pushed without their journal.
    void PushNineThousand() {
        db_->templ = CompanyTemplate();
        SaveDb("pushed.9KT");
        const std::string csv = NewCardsCsv(NewCardLines(ConsoleCodes(kCardSlots)));
        WriteBytes("new.csv", csv.data(), csv.size());
        ASSERT_EQ(Cli({"--db", "pushed.9KT", "apply", "new.csv"}).status, 0);
        fs::remove(CardDatabase("pushed.9KT").HistoryPath());
        const ProcessResult pushed = ServerCli({"server", "push", "pushed.9KT"});
        ASSERT_EQ(pushed.status, 0) << pushed.err;
    }

    ServerState State() {
        ServerState state;
        const PgResult cards =
            Admin().Exec("SELECT slot::text, version::text, settings FROM uoo9kt.cards ORDER BY slot", {}, true);
        for (int row = 0; row < cards.Rows(); ++row) {
            const int slot = std::stoi(std::string(cards.Value(row, 0)));
            state.versions[slot] = cards.Value(row, 1);
            state.settings[slot] = cards.Value(row, 2);
        }
        const PgResult entries =
            Admin().Exec("SELECT convert_from(entry, 'UTF8') FROM uoo9kt.journal WHERE NOT pushed ORDER BY id");
        for (int row = 0; row < entries.Rows(); ++row) state.entries.emplace_back(entries.Value(row, 0));
        state.backup = std::stoi(std::string(Admin().Exec("SELECT count(*) FROM uoo9kt.backup_cards").Value(0, 0)));
        return state;
    }

    // Runs the CLI with `words` on the test's database, the trigger of
    // `pause` firing at the card of `slot`, and cuts it once its transaction
    // has written and waits there.
    ProcessResult CutAt(const Pause& pause, int slot, const std::vector<std::string>& words) {
        Admin().Exec(std::string(pause.trigger) + " WHEN (NEW.slot = " + std::to_string(slot) +
                     ") EXECUTE FUNCTION public.pause()");
        const ProcessResult r = ServerCli(words, [&](pid_t) {
            if (WaitForPause()) Cut();
        });
        Admin().Exec(std::string("DROP TRIGGER pause ON ") + pause.table);
        return r;
    }

    // An apply that gives each of the 9000 cards a new object, cut at each
    // point of its transaction in turn.
    void CutApplyEverywhere() {
        PushNineThousand();
        if (HasFatalFailure()) return;
        std::string csv = "KodUoo,Object\n";
        for (const std::uint32_t code : ConsoleCodes(kCardSlots))
            csv += std::to_string(code) + ",Sklad " + std::to_string(code) + "\n";
        WriteBytes("change.csv", csv.data(), csv.size());
        const ServerState before = State();
        ASSERT_EQ(before.settings.size(), static_cast<std::size_t>(kCardSlots));
        for (const Pause& pause : {kWhileCards, kWhileJournal, kAtCommit}) {
            const ProcessResult applied = CutAt(pause, kCardSlots / 2, {"apply", "change.csv"});
            EXPECT_EQ(applied.status, 1) << pause.what;
            EXPECT_EQ(applied.out, "") << pause.what;
            EXPECT_NE(applied.err.find("Соединение с сервером потеряно"), std::string::npos)
                << pause.what << ": " << applied.err;
            // Every cut falls before the commit: of the two outcomes a
            // transaction allows, nothing written.
            EXPECT_EQ(ApplyOutcome(before, State()), Outcome::None) << pause.what;
        }
    }

    // A line of one card over the simulator, cut while its device is
    // written and while its stamp is.
    void CutLine() {
        db_->cards[3] = VerifiedCard();
        SaveDb("pushed.9KT");
        ASSERT_EQ(ServerCli({"server", "push", "pushed.9KT"}).status, 0);
        const ServerState before = State();
        {
            // The device takes its time before it answers: the cut comes
            // as soon as the line holds its card, and the stamp after it.
            std::unique_ptr<SimProcess> devices =
                StartSimSequence(UOO9KT_SIM, BlankDevices(1), {"--ready-gap", "1500"});
            const ProcessResult line = ServerCli({"line", "777", "--port", devices->Path()}, [&](pid_t) {
                if (WaitUntilHeld()) Cut();
            });
            ExpectLineFailed(line, "while the device is written");
            EXPECT_EQ(devices->Count("tx end"), 1);
            EXPECT_EQ(LineOutcome(before, State()), Outcome::None);
            TakeStampKeptAside("while the device is written");
        }
        for (const Pause& pause : {kWhileCards, kWhileJournal, kAtCommit}) {
            std::unique_ptr<SimProcess> devices = StartSimSequence(UOO9KT_SIM, BlankDevices(1));
            const ProcessResult line = CutAt(pause, 3, {"line", "777", "--port", devices->Path()});
            ExpectLineFailed(line, pause.what);
            EXPECT_EQ(LineOutcome(before, State()), Outcome::None) << pause.what;
            TakeStampKeptAside(pause.what);
        }
    }

    // The stamp of card 777 (slot 3) that the cut kept on this computer:
    // 0600, one line, its `program` entry in it. Taken away, so the next
    // writing command does not send it.
    void TakeStampKeptAside(const char* what) {
        const fs::path file = PendingFile();
        ASSERT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << what;
        const std::string text = ReadText(file);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << what << ": " << text;
        EXPECT_NE(text.find("\"slot\":3"), std::string::npos) << what << ": " << text;
        EXPECT_NE(text.find("\\\"action\\\":\\\"program\\\""), std::string::npos) << what << ": " << text;
        fs::remove(file);
    }
    fs::path PendingFile() const { return dir_ / "home" / "uoo9kt" / "pending-stamps"; }
    static std::string ReadText(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A stamp cut off at its commit is kept, named by `list`, and sent by
    // the next command that writes, over the card as it is then.
    void DeliverAPendingStamp() {
        db_->cards[3] = VerifiedCard();
        db_->cards[4] = RealisticCard(101, 9);
        SaveDb("pushed.9KT");
        ASSERT_EQ(ServerCli({"server", "push", "pushed.9KT"}).status, 0);
        std::unique_ptr<SimProcess> devices = StartSimSequence(UOO9KT_SIM, BlankDevices(1));
        const ProcessResult line = CutAt(kAtCommit, 3, {"line", "777", "--port", devices->Path()});
        ExpectLineFailed(line, kAtCommit.what);
        EXPECT_NE(line.err.find("Отметка о программировании карточки 777 сохранена на этом компьютере"),
                  std::string::npos)
            << line.err;
        ASSERT_TRUE(fs::exists(PendingFile()));

        const ProcessResult listed = ServerCli({"list"});
        EXPECT_EQ(listed.err, "Отметка о программировании карточки 777 ждёт отправки на сервер с этого компьютера\n");
        EXPECT_NE(ServerCli({"list", "--json"}).out.find("\"stamp_pending\": true"), std::string::npos);

        const std::string csv = "KodUoo,Object\n101,Sklad\n";
        WriteBytes("change.csv", csv.data(), csv.size());
        const ProcessResult applied = ServerCli({"apply", "change.csv"});
        EXPECT_EQ(applied.status, 0) << applied.err;
        EXPECT_NE(applied.err.find("Отметка о программировании карточки 777 отправлена на сервер"), std::string::npos)
            << applied.err;
        EXPECT_EQ(ReadText(PendingFile()), "");
        EXPECT_EQ(Query("SELECT version FROM uoo9kt.cards WHERE slot = 3"), "2");
        EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.journal WHERE slot = 3 AND "
                        "convert_from(entry, 'UTF8') LIKE '{\"action\":\"program\"%'"),
                  "1");
        EXPECT_EQ(ServerCli({"list"}).err, "");
        const ProcessResult diff = ServerCli({"diff", "777"});
        EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
    }

private:
    // Until the CLI's backend has written in its transaction and sleeps in the trigger.
    bool WaitForPause() {
        return WaitUntil(
            "SELECT count(*) FROM pg_stat_activity WHERE application_name LIKE 'uoo9kt-cli%' AND "
            "datname = current_database() AND wait_event = 'PgSleep' AND backend_xid IS NOT NULL");
    }
    // Until a program holds a card of this test's database.
    bool WaitUntilHeld() {
        return WaitUntil(
            "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND database = "
            "(SELECT oid FROM pg_database WHERE datname = current_database())");
    }
    bool WaitUntil(const std::string& oneRow) {
        PgConnection watch(Conninfo(), "uoo9kt-tests");
        for (int tries = 0; tries < 3000; ++tries) {
            if (watch.Exec(oneRow).Value(0, 0) == "1") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "never: " << oneRow;
        return false;
    }

    // Each card as before, or each with its new object and one entry more:
    // the same for all of them.
    static Outcome ApplyOutcome(const ServerState& before, const ServerState& after) {
        int unchanged = 0, changed = 0;
        for (const auto& [slot, settings] : before.settings) {
            const auto found = after.settings.find(slot);
            if (found == after.settings.end()) continue;
            if (found->second == settings && after.versions.at(slot) == before.versions.at(slot)) {
                ++unchanged;
                continue;
            }
            SettingsEntry_v20 card{};
            if (found->second.size() != sizeof card) continue;
            std::memcpy(&card, found->second.data(), sizeof card);
            const std::uint32_t code = card.KodUoo;
            changed += CardText(card.Object) == "Sklad " + std::to_string(code) &&
                       after.versions.at(slot) == std::to_string(std::stoll(before.versions.at(slot)) + 1);
        }
        const auto cards = static_cast<int>(before.settings.size());
        const auto entries = static_cast<int>(after.entries.size() - before.entries.size());
        if (unchanged == cards && entries == 0 && after.backup == before.backup) return Outcome::None;
        if (changed == cards && entries == cards && after.backup == cards) return Outcome::All;
        return Outcome::Torn;
    }

    // The card untouched and no entry, or stamped with its `program` entry.
    static Outcome LineOutcome(const ServerState& before, const ServerState& after) {
        const bool same = after.settings == before.settings && after.versions == before.versions;
        if (same && after.entries == before.entries) return Outcome::None;
        const bool stamped = after.versions.at(3) == "2" && after.entries.size() == before.entries.size() + 1 &&
                             after.entries.back().rfind("{\"action\":\"program\"", 0) == 0;
        return stamped ? Outcome::All : Outcome::Torn;
    }

    static void ExpectLineFailed(const ProcessResult& line, const char* what) {
        EXPECT_EQ(line.status, 1) << what;
        EXPECT_NE(line.err.find("Соединение с сервером потеряно"), std::string::npos) << what << ": " << line.err;
        EXPECT_NE(line.err.find("Прибор запрограммирован, но карточка не сохранена"), std::string::npos)
            << what << ": " << line.err;
    }
};

// The restart on a cluster of the test's own: the shared one serves the
// other tests meanwhile.
class ServerRestartTest : public OnOwnCluster<ServerCutTest> {
protected:
    void Cut() override { RestartServer(); }
};

TEST_F(ServerCutTest, AnApplyWhoseConnectionIsEndedWritesNothing) { CutApplyEverywhere(); }

TEST_F(ServerRestartTest, AnApplyCutByARestartWritesNothing) { CutApplyEverywhere(); }

TEST_F(ServerCutTest, ALineWhoseConnectionIsEndedStopsWithItsCardUntouched) { CutLine(); }

TEST_F(ServerCutTest, AStampCutOffIsKeptHereAndSentByTheNextWrite) { DeliverAPendingStamp(); }

TEST_F(ServerRestartTest, ALineCutByARestartStopsWithItsCardUntouched) { CutLine(); }

}  // namespace
