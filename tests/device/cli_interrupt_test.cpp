// Ctrl+C swept across the end of a programming run of uoo9kt-cli: whatever the
// moment, the process ends by itself, and either the device took the image and
// the card is stamped with its ID and the ID printed, or nothing was printed,
// the device holds no new image and the database file is as it was. And Ctrl+C
// during import and merge: before the first write it ends the command with
// nothing changed, during the write it lets it finish and says so.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "db/storage/card_file.h"
#include "db/storage/database_ops.h"
#include "db/history/history_file.h"
#include "support/run_process.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

std::string FileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// How many images the simulator has taken whole so far.
int ImagesTaken(SimProcess& sim) {
    const std::vector<std::string>& lines = sim.Lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [](const std::string& l) { return l.rfind("image 358 ok ", 0) == 0; }));
}

class CliInterrupt : public TempDirTest {};

TEST_F(CliInterrupt, CtrlCAcrossTheEndOfAProgrammingRunNeverLeavesTheDeviceAndTheCardApart) {
    const fs::path db = dir_ / kDatabaseFileName;
    auto table = std::make_unique<CardTable>();
    (*table)[0] = RealisticCard(777, 0x10);
    ASSERT_TRUE(SaveCardFile(db, table->data(), kCardSlots, EmptyCard(), {}));

    // At the device's own pace, so the moments fall across the last frame,
    // the end frame, the device's "OK", the stamp and the save.
    SimProcess sim(UOO9KT_SIM_PATH, {});
    const std::string lastFullFrame = "rx frame 11 32 ok";
    int stamped = 0, stopped = 0;
    for (int run = 0, delayMs = 0; delayMs <= 75; ++run, delayMs += 3) {
        const std::string before = FileBytes(db);
        const int imagesBefore = ImagesTaken(sim);
        const ProcessResult program =
            RunProcess(UOO9KT_CLI_PATH, {"--db", db.string(), "program", "777", "--port", sim.Path()}, [&](pid_t pid) {
                ASSERT_TRUE(sim.WaitFor(lastFullFrame, run + 1));
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                kill(pid, SIGINT);
            });
        ASSERT_NE(program.status, -1) << "killed by the signal " << delayMs << " ms after the last full frame";
        // The simulator has printed its verdict once the program has ended.
        const bool tookImage = ImagesTaken(sim) > imagesBefore;
        if (program.out.empty()) {
            ++stopped;
            EXPECT_EQ(program.status, 1) << delayMs << program.err;
            EXPECT_FALSE(tookImage) << delayMs << " ms: the device holds an image the card does not know";
            EXPECT_EQ(FileBytes(db), before) << delayMs;
        } else {
            ++stamped;
            EXPECT_EQ(program.status, 0) << delayMs << program.err;
            ASSERT_EQ(program.out.size(), 5u) << program.out;
            const std::string id = program.out.substr(0, 4);
            EXPECT_EQ(sim.Count("image 358 ok " + id), 1) << delayMs;
            auto loaded = std::make_unique<CardTable>();
            SettingsEntry_v20 templ{};
            ASSERT_TRUE(LoadCardFile(db, loaded->data(), kCardSlots, templ));
            EXPECT_EQ(ProgIdText((*loaded)[0].ProgID), id) << delayMs;
        }
        const std::set<std::string> allowed = {kDatabaseFileName, std::string(kDatabaseFileName) + ".lock",
                                               std::string(kDatabaseFileName) + kHistorySuffix};
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
            EXPECT_TRUE(allowed.count(entry.path().filename().string())) << entry.path() << " left after " << delayMs;
    }
    // The sweep reaches both sides of the device's "OK".
    EXPECT_GT(stamped, 0);
    EXPECT_GT(stopped, 0);
    // Every image the device took is in the change history, and no other.
    EXPECT_EQ(ReadCardHistory(fs::path(db) += kHistorySuffix, 777).entries.size(), static_cast<std::size_t>(stamped));
}

// Files created or opened in a folder, as they happen.
class FolderWatch {
public:
    explicit FolderWatch(const fs::path& folder) : fd_(inotify_init1(IN_CLOEXEC)) {
        inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_OPEN);
    }
    ~FolderWatch() { close(fd_); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Waits (at most 10 s) for an event of `mask` on a name that starts with `prefix`.
    bool WaitFor(std::uint32_t mask, const std::string& prefix) {
        alignas(inotify_event) char buffer[4096];
        for (pollfd ready{fd_, POLLIN, 0}; poll(&ready, 1, 10000) > 0;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & mask) != 0 && event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0)
                    return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int fd_;
};

class CliInterruptWrite : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        auto table = std::make_unique<CardTable>();
        for (int slot = 0; slot < 50; ++slot) (*table)[slot] = RealisticCard(100 + slot, std::uint8_t(slot));
        ASSERT_TRUE(SaveCardFile(kDatabaseFileName, table->data(), kCardSlots, EmptyCard(), {}));
        for (int slot = 0; slot < 50; ++slot) (*table)[slot] = RealisticCard(300 + slot, std::uint8_t(100 + slot));
        ASSERT_TRUE(SaveCardFile("other.9KT", table->data(), kCardSlots, EmptyCard(), {}));
    }

    // The command, Ctrl+C sent the moment a file of `prefix` sees `event` beside the database.
    ProcessResult Interrupted(const char* command, std::uint32_t event, const std::string& prefix) {
        FolderWatch watch(dir_);
        return RunProcess(UOO9KT_CLI_PATH, {command, "other.9KT"}, [&](pid_t pid) {
            ASSERT_TRUE(watch.WaitFor(event, prefix)) << prefix;
            kill(pid, SIGINT);
        });
    }
    static std::uint32_t FirstCode(const fs::path& file) {
        auto table = std::make_unique<CardTable>();
        SettingsEntry_v20 templ{};
        return LoadCardFile(file, table->data(), kCardSlots, templ) ? std::uint32_t{(*table)[0].KodUoo} : 0;
    }
};

TEST_F(CliInterruptWrite, CtrlCBeforeTheWriteEndsTheCommandWithNothingChanged) {
    const std::string before = FileBytes(kDatabaseFileName);
    for (const char* command : {"import", "merge"}) {
        // Taking the lock is the first thing a writer does; then it reads both files. The signal
        // may still come late on a busy machine: the write then runs whole, as tested below.
        bool ended = false;
        for (int attempt = 0; attempt < 20 && !ended; ++attempt) {
            const ProcessResult r = Interrupted(command, IN_OPEN, std::string(kDatabaseFileName) + ".lock");
            if (r.status == 0) {
                ASSERT_NE(r.err.find("прервано после записи"), std::string::npos) << r.err;
                WriteBytes(kDatabaseFileName, before.data(), before.size());
                fs::remove_all(kBackupFileName);
                fs::remove(std::string(kDatabaseFileName) + kHistorySuffix);
                continue;
            }
            ended = true;
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_EQ(r.err, "Прервано (Ctrl+C); ничего не изменено.\n") << command;
            EXPECT_EQ(FileBytes(kDatabaseFileName), before) << command;
            EXPECT_FALSE(fs::exists(kBackupFileName)) << command;
            EXPECT_FALSE(fs::exists(std::string(kDatabaseFileName) + kHistorySuffix)) << command;
        }
        EXPECT_TRUE(ended) << command << ": the signal never came before the write";
    }
}

TEST_F(CliInterruptWrite, CtrlCDuringTheWriteLetsItFinishAndSaysSo) {
    for (const char* command : {"import", "merge"}) {
        ASSERT_EQ(FirstCode(kDatabaseFileName), 100u);
        const std::string before = FileBytes(kDatabaseFileName);
        // The backup is the first file the command writes.
        const ProcessResult r = Interrupted(command, IN_CREATE, kBackupFileName);
        EXPECT_EQ(r.status, 0) << command << r.err;
        EXPECT_EQ(r.err, "Ctrl+C: прервано после записи.\n") << command;
        EXPECT_EQ(FileBytes(kBackupFileName), before) << command;
        EXPECT_NE(FileBytes(kDatabaseFileName), before) << command;
        EXPECT_FALSE(ReadCardHistory(std::string(kDatabaseFileName) + kHistorySuffix, 300).entries.empty());
        // Back to the start for the next command.
        WriteBytes(kDatabaseFileName, before.data(), before.size());
    }
    EXPECT_EQ(FirstCode(std::string(kBackupFileName) + ".1"), 100u);
}

}  // namespace
