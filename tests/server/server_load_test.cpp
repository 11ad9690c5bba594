// Four clients saving cards at once, 500 saves each among 300 shared cards,
// the server restarted once half way: every save a client was told went in
// is in the journal, each card ends as the last save of it the journal
// holds, and a save is only ever refused as a conflict or a lost connection.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/history/change_history.h"
#include "db/history/history_entry.h"
#include "own_cluster_test.h"
#include "server_test.h"
#include "support/card_files.h"
#include "support/test_cards.h"

namespace {

constexpr int kClients = 4;
constexpr int kSaves = 500;
constexpr int kSlots = 300;

// What a client printed of one save.
struct SaveLine {
    std::string marker;
    int slot = -1;
    std::string reason;  // empty for a save that went in
    std::string text;
};

// A load client as a child process, its lines read as they come.
class Client {
public:
    Client(const std::string& conninfo, int number) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            const std::string n = std::to_string(number), saves = std::to_string(kSaves),
                              slots = std::to_string(kSlots);
            execl(UOO9KT_LOAD_CLIENT, UOO9KT_LOAD_CLIENT, conninfo.c_str(), n.c_str(), saves.c_str(), slots.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        fd_ = out[0];
    }
    ~Client() {
        if (fd_ >= 0) close(fd_);
    }
    int Fd() const { return fd_; }
    // Reads what is there; false at its end.
    bool Read() {
        char buf[4096];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) return false;
        partial_.append(buf, static_cast<std::size_t>(n));
        for (std::size_t end; (end = partial_.find('\n')) != std::string::npos; partial_.erase(0, end + 1))
            lines_.push_back(Parse(partial_.substr(0, end)));
        return true;
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::vector<SaveLine>& Lines() const { return lines_; }

private:
    static SaveLine Parse(const std::string& text) {
        std::istringstream in(text);
        std::string kind;
        SaveLine line;
        in >> kind >> line.marker >> line.slot;
        if (kind != "saved") {
            in >> line.reason;
            std::getline(in, line.text);
        }
        return line;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string partial_;
    std::vector<SaveLine> lines_;
};

class ServerLoadTest : public OnOwnCluster<ServerTest> {
protected:
    void SetUp() override {
        OnOwnCluster<ServerTest>::SetUp();
        if (HasFatalFailure()) return;
        Init();
        const std::vector<std::uint32_t> codes = ConsoleCodes(kSlots);
        for (int slot = 0; slot < kSlots; ++slot)
            db_->cards[static_cast<std::size_t>(slot)] =
                RealisticCard(codes[static_cast<std::size_t>(slot)], static_cast<std::uint8_t>(slot));
        SaveDb("pushed.9KT");
        ASSERT_EQ(ServerCli({"server", "push", "pushed.9KT"}).status, 0);
    }
};

// The object a journal entry gave its card: the marker of the save.
std::string MarkerOf(const std::string& entry) {
    const std::optional<HistoryEntry> parsed = ParseHistoryLine(entry);
    if (!parsed) return {};
    for (const FieldChange& change : parsed->changes) {
        if (change.field == "Object" && change.after.is_string()) return change.after.get<std::string>();
    }
    return {};
}

TEST_F(ServerLoadTest, FourClientsSavingAtOnceAcrossARestartLoseNoAcknowledgedSave) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Client>> clients;
    for (int n = 1; n <= kClients; ++n) clients.push_back(std::make_unique<Client>(Conninfo(), n));
    std::vector<pollfd> fds;
    for (const auto& client : clients) fds.push_back({client->Fd(), POLLIN, 0});
    bool restarted = false;
    for (int open = kClients; open > 0;) {
        ASSERT_GE(poll(fds.data(), fds.size(), -1), 0);
        std::size_t reported = 0;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) && !clients[i]->Read()) {
                fds[i].fd = -1;
                --open;
            }
            reported += clients[i]->Lines().size();
        }
        // Half way through all the saves: every client is in the middle of its run.
        if (!restarted && reported >= kClients * kSaves / 2) {
            RestartServer();
            restarted = true;
        }
    }
    for (const auto& client : clients) EXPECT_EQ(client->Wait(), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(restarted);

    // Who told what of each marker.
    std::map<std::string, const SaveLine*> acknowledged, refused;
    std::map<std::string, int> reasons;
    for (const auto& client : clients) {
        EXPECT_EQ(client->Lines().size(), static_cast<std::size_t>(kSaves));
        for (const SaveLine& line : client->Lines()) {
            (line.reason.empty() ? acknowledged : refused)[line.marker] = &line;
            if (!line.reason.empty()) ++reasons[line.reason];
            EXPECT_TRUE(line.reason.empty() || line.reason == "conflict" || line.reason == "lost")
                << line.marker << ": " << line.reason << line.text;
        }
    }

    // The journal in its order: each slot's markers.
    std::map<int, std::vector<std::string>> journal;
    std::set<std::string> journalled;
    const PgResult entries =
        Admin().Exec("SELECT slot::text, convert_from(entry, 'UTF8') FROM uoo9kt.journal ORDER BY id");
    for (int row = 0; row < entries.Rows(); ++row) {
        const int slot = std::stoi(std::string(entries.Value(row, 0)));
        const std::string marker = MarkerOf(std::string(entries.Value(row, 1)));
        journal[slot].push_back(marker);
        journalled.insert(marker);
        // A save that went in unacknowledged can only be one whose connection
        // was lost before the client heard of its commit.
        const auto told = refused.find(marker);
        EXPECT_TRUE(acknowledged.count(marker) == 1 || (told != refused.end() && told->second->reason == "lost"))
            << marker << " is in the journal";
        if (acknowledged.count(marker) == 1) {
            EXPECT_EQ(acknowledged.at(marker)->slot, slot) << marker;
        }
    }
    for (const auto& [marker, line] : acknowledged) EXPECT_EQ(journalled.count(marker), 1u) << marker << " is lost";

    // Each card ends as its last entry left it, one version for each.
    const PgResult cards = Admin().Exec("SELECT slot::text, version::text, settings FROM uoo9kt.cards", {}, true);
    ASSERT_EQ(cards.Rows(), kSlots);
    for (int row = 0; row < cards.Rows(); ++row) {
        const int slot = std::stoi(std::string(cards.Value(row, 0)));
        SettingsEntry_v20 card{};
        ASSERT_EQ(cards.Value(row, 2).size(), sizeof card);
        std::memcpy(&card, cards.Value(row, 2).data(), sizeof card);
        const std::vector<std::string>& saved = journal[slot];
        if (saved.empty()) continue;
        EXPECT_EQ(CardText(card.Object), saved.back()) << "slot " << slot;
        EXPECT_EQ(std::string(cards.Value(row, 1)), std::to_string(saved.size() + 1)) << "slot " << slot;
    }

    int inDoubt = 0;
    for (const auto& [marker, line] : refused) inDoubt += line->reason == "lost" && journalled.count(marker) == 1;
    std::cout << "saves acknowledged " << acknowledged.size() << ", refused as conflicts " << reasons["conflict"]
              << ", as lost connections " << reasons["lost"] << " (of which written " << inDoubt << "), in " << seconds
              << " s\n";
    RecordProperty("acknowledged", static_cast<int>(acknowledged.size()));
    RecordProperty("conflicts", reasons["conflict"]);
    RecordProperty("lost", reasons["lost"]);
}

}  // namespace
