// Ctrl+C swept across the end of a programming run of uoo9kt-cli: whatever the
// moment, the process ends by itself, and either the device took the image and
// the card is stamped with its ID and the ID printed, or nothing was printed,
// the device holds no new image and the database file is as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "db/storage/card_file.h"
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

}  // namespace
