// A database being saved over and over is killed at random moments; the file
// must always load whole, as the old or the new content.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <thread>

#include "support/temp_dir.h"
#include "db/storage/card_file.h"
#include "support/test_cards.h"

namespace {

// The mark goes into every card and the template, so a file mixing parts of two saves equals
// neither database. With mark 100000, slot 5 gets code 100005.
std::unique_ptr<CardTables> Filled(std::uint32_t mark) {
    auto db = std::make_unique<CardTables>();
    for (int i = 0; i < kCardSlots; ++i) db->cards[i] = MakeCard(mark + i, 45000 + mark);
    db->templ.KodUoo = mark;
    return db;
}

class CrashSafetyTest : public TempDirTest {};

TEST_F(CrashSafetyTest, KilledSavesNeverLeaveADamagedFile) {
    const auto a = Filled(100000);
    const auto b = Filled(200000);
    const ErrorReport none = [](const std::string&, const std::string&) {};
    // A complete file must exist before the first kill, or a round killed before its first save
    // ends would find nothing to load.
    ASSERT_TRUE(SaveCardFile(kDatabaseFileName, a->cards.data(), kCardSlots, a->templ, none));

    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delayUs(0, 40000);
    auto loaded = std::make_unique<CardTables>();
    int kills = 0, damaged = 0, sawA = 0, sawB = 0;
    for (int round = 0; round < 220; ++round) {
        // The child saves in an endless loop and never returns into the test framework; only the
        // kill ends it.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Alternating the contents means that a finished save usually replaces the other
            // database, so old and new can be told apart.
            for (bool first = true;; first = !first) {
                const CardTables& db = first ? *b : *a;
                SaveCardFile(kDatabaseFileName, db.cards.data(), kCardSlots, db.templ, none);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        // SIGKILL cannot be caught, so no handler or destructor in the child gets to tidy up a
        // half-done save.
        kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is really gone and reaps it; before that it might still be writing
        // while the file is checked.
        waitpid(pid, &status, 0);
        ++kills;
        // A killed save leaves its unfinished temporary file behind; clear it so
        // the test does not fill the disk.
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            if (entry.path().filename() != kDatabaseFileName) std::filesystem::remove(entry.path());
        }

        bool ok = LoadCardFile(kDatabaseFileName, loaded->cards.data(), kCardSlots, loaded->templ);
        // Compares cards and template together, so a file that loads but holds a mixture counts as
        // damaged.
        if (ok && std::memcmp(loaded.get(), a.get(), sizeof(CardTables)) == 0)
            ++sawA;
        else if (ok && std::memcmp(loaded.get(), b.get(), sizeof(CardTables)) == 0)
            ++sawB;
        else
            ++damaged;
    }
    std::cout << "kills survived: " << kills - damaged << " of " << kills << " (old content " << sawA
              << ", new content " << sawB << "), damaged files: " << damaged << '\n';
    RecordProperty("kills", kills);
    RecordProperty("damaged", damaged);
    EXPECT_EQ(damaged, 0);
    EXPECT_GT(sawA + sawB, 0);
}

}  // namespace
