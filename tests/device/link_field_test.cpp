// The link as real adapters and real devices make it: replies in pieces, a
// cable pulled out mid-run, and a simulator that refuses what the device would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "device/checksums.h"
#include "device/device_texts.h"
#include "pty_runs.h"

namespace {

using namespace std::chrono_literals;

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

struct DeliveryCase {
    const char* name;
    std::vector<std::string> options;
};

void PrintTo(const DeliveryCase& c, std::ostream* os) { *os << c.name; }

class RepliesInPieces : public testing::TestWithParam<DeliveryCase> {};

// At 19200 baud, with every reply cut up as an adapter without the long
// latency timer hands it over: both exchanges still see each word and frame
// whole, and the image read back is the one programmed.
TEST_P(RepliesInPieces, BothExchangesSucceed) {
    SimProcess sim(UOO9KT_SIM_PATH, GetParam().options);
    const SettingsEntry_v20 card = TestCard(2);
    const ProgOutcome programmed = Program(sim, card, 21);
    ASSERT_TRUE(programmed.RunSucceeded) << programmed.FailReason;
    const ReadOutcome read = Read(sim);
    ASSERT_TRUE(read.RunSucceeded) << read.FailReason;
    const std::vector<std::uint8_t> image = ExpectedImage(card, 21);
    std::uint8_t block[kSettingsSize];
    std::int32_t generation = 0;
    ASSERT_TRUE(ParseDeviceImage(image.data(), static_cast<int>(image.size()), block, &generation));
    EXPECT_EQ(std::memcmp(read.ReadBack.data(), block, kSettingsSize), 0);
}

INSTANTIATE_TEST_SUITE_P(Adapters, RepliesInPieces,
                         testing::Values(DeliveryCase{"OneByteAtATime", {"--one-byte"}},
                                         DeliveryCase{"SplitAfterFirstByte", {"--split-at", "1"}},
                                         DeliveryCase{"SplitAfterLengthByte", {"--split-at", "2"}},
                                         DeliveryCase{"SplitInsideWordsAndFrames", {"--split-at", "3"}},
                                         DeliveryCase{"SplitBeforeChecksum", {"--split-at", "34", "--ready-next"}}),
                         [](const testing::TestParamInfo<DeliveryCase>& info) { return info.param.name; });

struct HangUpCase {
    const char* name;
    bool reading;
    int frame;  // 0: while announcing or requesting
};

void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.name; }

class CablePulledOut : public testing::TestWithParam<HangUpCase> {};

// The run ends with the cable error within a tenth of a second of the line
// going away, also out of the 500 ms pause of the request phase.
TEST_P(CablePulledOut, IsACableErrorAtOnce) {
    const HangUpCase& c = GetParam();
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "hang-up:" + std::to_string(c.frame)});
    std::string reason;
    if (c.reading) {
        const ReadOutcome outcome = Read(sim);
        EXPECT_TRUE(outcome.RunFailed);
        reason = outcome.FailReason;
    } else {
        const ProgOutcome outcome = Program(sim, TestCard(2), 4);
        EXPECT_TRUE(outcome.RunFailed);
        reason = outcome.FailReason;
    }
    const auto ended = SimProcess::Clock::now();
    EXPECT_EQ(FirstLine(reason), kReasonCableError) << reason;
    const auto hungUp = sim.TimeOf("hang-up");
    ASSERT_TRUE(hungUp.has_value());
    EXPECT_LT(ended - *hungUp, 100ms);
    EXPECT_EQ(sim.Count("image 358 ok"), 0);
}

INSTANTIATE_TEST_SUITE_P(Phases, CablePulledOut,
                         testing::Values(HangUpCase{"ProgrammingAnnounce", false, 0},
                                         HangUpCase{"ProgrammingTransfer", false, 3},
                                         HangUpCase{"ReadingRequest", true, 0}, HangUpCase{"ReadingTransfer", true, 3}),
                         [](const testing::TestParamInfo<HangUpCase>& info) { return info.param.name; });

// Frames of 33 to 35 image bytes are within what the program accepts.
TEST(DeviceFrames, LongerThan32BytesReadWhole) {
    for (const char* size : {"33", "35"}) {
        SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--frame-size", size});
        const ReadOutcome outcome = Read(sim);
        EXPECT_TRUE(outcome.RunSucceeded) << size << ": " << outcome.FailReason;
    }
}

// A "NEXT" in answer to the end frame brings one more end frame.
TEST(DeviceFrames, NextAfterTheEndFrameGetsAnotherEndFrame) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--ready-next", "--fault", "next-after-end"});
    const ProgOutcome outcome = Program(sim, TestCard(2), 8);
    ASSERT_TRUE(outcome.RunSucceeded) << outcome.FailReason;
    const auto& lines = sim.Lines();
    const auto last = std::find(lines.begin(), lines.end(), "rx frame 12 6 ok");
    ASSERT_NE(last, lines.end());
    char id[8];
    std::snprintf(id, sizeof id, "%04X", outcome.NewProgID);
    EXPECT_EQ(std::vector<std::string>(last + 1, lines.end()),
              (std::vector<std::string>{"tx NEXT", "tx NEXT", std::string("image 358 ok ") + id, "tx OK"}));
}

// What the program might send wrongly, written straight to the terminal: the
// simulator reports each as a violation.
struct ScriptStep {
    std::string send;
    std::string waitFor;  // a line to see before the next step; empty: none
};

struct ViolationCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<ScriptStep> steps;
    const char* violation;
};

void PrintTo(const ViolationCase& c, std::ostream* os) { *os << c.name; }

class StrictSimulator : public testing::TestWithParam<ViolationCase> {};

TEST_P(StrictSimulator, ReportsWhatTheDeviceWouldRefuse) {
    const ViolationCase& c = GetParam();
    std::vector<std::string> options = {"--no-pacing"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    SimProcess sim(UOO9KT_SIM_PATH, options);
    const int fd = open(sim.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    for (const ScriptStep& step : c.steps) {
        ASSERT_EQ(write(fd, step.send.data(), step.send.size()), static_cast<ssize_t>(step.send.size()));
        if (!step.waitFor.empty()) {
            ASSERT_TRUE(sim.WaitFor(step.waitFor, 1, 5s)) << step.waitFor;
        }
    }
    EXPECT_TRUE(sim.WaitFor(std::string("violation: ") + c.violation, 1, 5s));
    close(fd);
}

std::string FrameOf(int n) {
    std::string frame = {':', static_cast<char>(n)};
    frame += std::string(static_cast<std::size_t>(n), 'a');
    frame += static_cast<char>(FrameChecksum(reinterpret_cast<const std::uint8_t*>(frame.data()), n + 2));
    return frame;
}

INSTANTIATE_TEST_SUITE_P(
    Violations, StrictSimulator,
    testing::Values(ViolationCase{"OkBeforeTheEndFrame",
                                  {},
                                  {{"READ", "tx READY"}, {"NEXT", "tx frame 1 32"}, {"OK", ""}},
                                  "OK before the end frame"},
                    ViolationCase{"WordsGlued", {}, {{"READNEXT", ""}}, "glued to the word or frame before"},
                    ViolationCase{"FrameBeforeItWasAsked",
                                  {"--ready-gap", "1000"},
                                  {{"WRITE", "tx READY"}, {FrameOf(32), ""}},
                                  "frame 32 before it was asked for"},
                    ViolationCase{"BytesAfterTheEnd",
                                  {},
                                  {{"READ", "tx READY"}, {"ERROR", "rx ERROR"}, {"NEXT", ""}},
                                  "bytes after the end of the exchange"}),
    [](const testing::TestParamInfo<ViolationCase>& info) { return info.param.name; });

}  // namespace
