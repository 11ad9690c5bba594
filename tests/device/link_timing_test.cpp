// The exchanges' intervals and time-outs at real pacing over a pseudo-terminal,
// measured on the program's trace and the simulator's stamps. The bounds hold on a loaded machine:
// a pause never ends early, and late by much less than the upper margin.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "device/tracing_cable_driver.h"
#include "pty_runs.h"

namespace {

using namespace std::chrono_literals;

// The simulator sees each word some milliseconds after it left, more when the
// machine is busy, so a time-out it measures may read this much short.
constexpr auto kStampJitter = 30ms;

// The milliseconds at which the program wrote `hex`, from its own trace: the
// program's clock, so the simulator's load does not blur the intervals.
std::vector<long> WrittenAt(const std::filesystem::path& trace, const std::string& hex) {
    std::ifstream file(trace);
    std::vector<long> times;
    for (std::string line; std::getline(file, line);) {
        if (line.find(" > " + hex + "  ") != std::string::npos) times.push_back(std::atol(line.c_str()));
    }
    return times;
}

// Runs an exchange against a device that never answers until it has asked
// `times` times, traced; gives when each request went out.
std::vector<long> RequestTimes(bool reading, const char* word, const std::string& hex, int times) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "never-ready"});
    const std::filesystem::path trace =
        std::filesystem::path(testing::TempDir()) / ("uoo9kt_timing_" + std::string(word) + ".txt");
    TracingCableDriver driver(std::make_unique<SerialCableDriver>(sim.Path()),
                              std::make_shared<SerialTrace>(trace.string()));
    std::unique_ptr<FTDI_Controller> link =
        reading ? std::make_unique<FTDI_ReadCtrl>(driver) : std::make_unique<FTDI_Controller>(driver);
    const std::uint8_t image[358]{};
    EXPECT_EQ(link->Open(image, 358), kOpenDone);
    StopWhen stop(sim, *link, std::string("rx ") + word, times);
    link->Start();
    return WrittenAt(trace, hex);
}

TEST(LinkTiming, WriteIsRepeatedEvery51Polls) {
    const std::vector<long> at = RequestTimes(false, "WRITE", "57 52 49 54 45", 3);
    ASSERT_GE(at.size(), 3u);
    for (std::size_t i = 1; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], 510);  // 51 pauses of 10 ms never end early
        EXPECT_LT(at[i] - at[i - 1], 800);
    }
}

TEST(LinkTiming, ReadIsRepeatedEvery500Ms) {
    const std::vector<long> at = RequestTimes(true, "READ", "52 45 41 44", 3);
    ASSERT_GE(at.size(), 3u);
    for (std::size_t i = 1; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], 500);
        EXPECT_LT(at[i] - at[i - 1], 700);
    }
}

// 401 polls of 10 ms without an answer to a frame.
TEST(LinkTiming, ProgrammingGivesUpAbout4SecondsAfterAFrame) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "silent:2"});
    const ProgOutcome outcome = Program(sim, TestCard(2), 1);
    const auto ended = SimProcess::Clock::now();
    EXPECT_TRUE(outcome.RunFailed);
    const auto silent = sim.TimeOf("silent");
    ASSERT_TRUE(silent.has_value());
    EXPECT_GE(ended - *silent, 4010ms - kStampJitter);
    EXPECT_LT(ended - *silent, 5500ms);
}

// 201 polls of 10 ms without a frame after "NEXT".
TEST(LinkTiming, ReadingGivesUpAbout2SecondsAfterANext) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "silent:3"});
    const ReadOutcome outcome = Read(sim);
    EXPECT_TRUE(outcome.RunFailed);
    ASSERT_TRUE(sim.WaitFor("rx ERROR"));
    const auto silent = sim.TimeOf("silent"), error = sim.TimeOf("rx ERROR");
    ASSERT_TRUE(silent && error);
    EXPECT_GE(*error - *silent, 2010ms - kStampJitter);
    EXPECT_LT(*error - *silent, 3000ms);
}

}  // namespace
