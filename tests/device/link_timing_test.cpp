// The exchanges' intervals and time-outs at real pacing over a pseudo-terminal,
// measured on the simulator's stamps. The bounds hold on a loaded machine:
// a pause never ends early, and late by much less than the upper margin.
#include <gtest/gtest.h>

#include <chrono>

#include "pty_runs.h"

namespace {

using namespace std::chrono_literals;
using Duration = SimProcess::Clock::duration;

Duration Between(SimProcess& sim, const std::string& line, int first, int second) {
    const auto a = sim.TimeOf(line, first), b = sim.TimeOf(line, second);
    EXPECT_TRUE(a && b) << line;
    return a && b ? *b - *a : Duration{};
}

// The simulator sees each word a few milliseconds after it left, so an
// interval may read up to one loop of the simulator short.
constexpr auto kStampJitter = 10ms;

TEST(LinkTiming, WriteIsRepeatedEvery51Polls) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "never-ready"});
    Program(sim, TestCard(2), 1, "rx WRITE", 3);
    for (int i = 1; i < 3; ++i) {
        const Duration interval = Between(sim, "rx WRITE", i, i + 1);
        EXPECT_GE(interval, 510ms - kStampJitter);
        EXPECT_LT(interval, 800ms);
    }
}

TEST(LinkTiming, ReadIsRepeatedEvery500Ms) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "never-ready"});
    SerialCableDriver driver(sim.Path());
    FTDI_ReadCtrl link(driver);
    ReadOutcome outcome;
    StopWhen stop(sim, link, "rx READ", 3);
    ExecuteReading(link, outcome);
    for (int i = 1; i < 3; ++i) {
        const Duration interval = Between(sim, "rx READ", i, i + 1);
        EXPECT_GE(interval, 500ms - kStampJitter);
        EXPECT_LT(interval, 700ms);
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
