// Both runs over a real pseudo-terminal, through the production serial
// backend, against uoo9kt-sim.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "device/device_image.h"
#include "device/device_runs.h"
#include "device/device_texts.h"
#include "device/serial_cable_driver.h"
#include "pty_runs.h"
#include "support/sim_process.h"

namespace {

// Four upper-case digits with leading zeros, the form in which the simulator prints the id on its
// "image" line: 77 gives "004D". A 16-bit value needs at most four digits and the terminator, so
// the buffer has room to spare.
std::string Hex(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// rfind with position 0 can match only at the start of a line, so a prefix that turns up later in
// a line does not count and the rest of the line is not searched.
bool AnyLineStartsWith(SimProcess& sim, const std::string& prefix) {
    const auto& lines = sim.Lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// The lines printed after the first `line`.
// The simulator's lines after `line`, once `last` (when given) has been printed:
// the run may end before the simulator has logged what it received last.
std::vector<std::string> LinesAfter(SimProcess& sim, const std::string& line, const std::string& last = {}) {
    // The result of the wait is not checked here: if `last` never comes, the list returned lacks
    // it and the caller's comparison fails.
    if (!last.empty()) sim.WaitFor(last, 1, std::chrono::seconds(10));
    const auto& lines = sim.Lines();
    auto it = std::find(lines.begin(), lines.end(), line);
    if (it == lines.end()) return {};
    return {it + 1, lines.end()};
}

// The generation picks the card and with it the length of the last frame; readyNext picks whether
// the simulator announces itself and asks for the first frame in one word or in two.
struct ProgrammingCase {
    std::uint8_t generation;
    bool readyNext;
};

// GoogleTest finds this overload through the namespace of the type. The cast to int matters
// because a std::uint8_t would be streamed as a character and not as a number.
void PrintTo(const ProgrammingCase& c, std::ostream* os) {
    *os << "generation " << int(c.generation) << (c.readyNext ? ", READYNEXT" : ", READY");
}

class ProgrammingOverPty : public testing::TestWithParam<ProgrammingCase> {};

// The whole conversation is compared line by line, so a repeated WRITE, an extra NEXT or a frame
// of the wrong length fails the test. The read then runs against the same simulator process, so it
// has to return what the programming run left there.
TEST_P(ProgrammingOverPty, DeviceReceivesEveryFrameAndTheImageReadsBack) {
    const ProgrammingCase c = GetParam();
    std::vector<std::string> options = {"--no-pacing", "--ready-gap", "300"};
    if (c.readyNext) options.push_back("--ready-next");
    SimProcess sim(UOO9KT_SIM_PATH, options);
    const SettingsEntry_v20 card = TestCard(c.generation);

    const ProgOutcome outcome = Program(sim, card, 77);
    ASSERT_TRUE(outcome.RunSucceeded) << outcome.FailReason;
    EXPECT_FALSE(outcome.RunFailed);

    const std::vector<std::uint8_t> image = ExpectedImage(card, 77);
    // The id stands in the last two image bytes, low byte first, and the shift binds tighter than
    // the "|": bytes 34 12 would give 0x1234.
    EXPECT_EQ(outcome.NewProgID, image[image.size() - 2] | image[image.size() - 1] << 8);
    // Eleven full frames carry 11 * 32 = 352 bytes. The generation 2 image has 358, which leaves 6
    // for frame 12; the generation 1 image has 353, which leaves 1.
    const int last = c.generation == 2 ? 6 : 1;
    std::vector<std::string> expected = {"rx WRITE", c.readyNext ? "tx READYNEXT" : "tx READY"};
    // READYNEXT already contains the request for the first frame; after a plain READY that request
    // is a line of its own.
    if (!c.readyNext) expected.push_back("tx NEXT");
    for (int frame = 1; frame <= 12; ++frame) {
        expected.push_back("rx frame " + std::to_string(frame) + " " + std::to_string(frame == 12 ? last : 32) + " ok");
        if (frame < 12) expected.push_back("tx NEXT");
    }
    // The NEXT after frame 12 asks for the end frame. That frame gets no "rx" line here; it shows
    // only through the image line and the OK that follow.
    expected.push_back("tx NEXT");
    expected.push_back("image " + std::to_string(image.size()) + " ok " + Hex(outcome.NewProgID));
    expected.push_back("tx OK");
    EXPECT_EQ(sim.Lines(), expected);

    const ReadOutcome read = Read(sim);
    ASSERT_TRUE(read.RunSucceeded) << read.FailReason;
    EXPECT_EQ(read.ReadGeneration, c.generation);
    std::uint8_t block[kSettingsSize];
    std::int32_t generation = 0;
    // The read is compared with the block parsed from the image and not with the card, because the
    // image clears some of the card's fields. Parsing also brings both generations to the same
    // layout.
    ASSERT_TRUE(ParseDeviceImage(image.data(), static_cast<int>(image.size()), block, &generation));
    EXPECT_EQ(std::memcmp(read.ReadBack.data(), block, kSettingsSize), 0);
    // What the image clears stays cleared: SIM 2 unused, balance check off.
    EXPECT_EQ(read.ReadBack[105], 0);
    EXPECT_EQ(read.ReadBack[301], 0);
}

INSTANTIATE_TEST_SUITE_P(Generations, ProgrammingOverPty,
                         testing::Values(ProgrammingCase{2, false}, ProgrammingCase{2, true}, ProgrammingCase{1, false},
                                         ProgrammingCase{1, true}),
                         [](const testing::TestParamInfo<ProgrammingCase>& info) {
                             // GoogleTest needs a unique name without spaces or punctuation for
                             // each case, so the PrintTo text would not do: these become
                             // Gen2Ready, Gen2ReadyNext, Gen1Ready and Gen1ReadyNext.
                             return "Gen" + std::to_string(info.param.generation) +
                                    (info.param.readyNext ? "ReadyNext" : "Ready");
                         });

// The simulator's default: bytes take their 19200-baud wire time in both
// directions, so replies arrive as late as a real device's.
TEST(PacedOverPty, ProgrammingAndReadingAtWireSpeed) {
    SimProcess sim(UOO9KT_SIM_PATH, {});
    const SettingsEntry_v20 card = TestCard(2);
    const ProgOutcome outcome = Program(sim, card, 11);
    ASSERT_TRUE(outcome.RunSucceeded) << outcome.FailReason;
    const ReadOutcome read = Read(sim);
    ASSERT_TRUE(read.RunSucceeded) << read.FailReason;
    const std::vector<std::uint8_t> image = ExpectedImage(card, 11);
    // Without parsing: a generation 2 image is expected to begin with the settings block exactly
    // as a read returns it.
    EXPECT_EQ(std::memcmp(read.ReadBack.data(), image.data(), kSettingsSize), 0);
}

// Shared by the programming and the reading failures. The name becomes part of the test name, so
// it may hold only letters, digits and underscores; lastSimLine must equal the simulator's last
// line in full.
struct FailureCase {
    const char* name;
    std::vector<std::string> options;
    const char* reason;
    const char* lastSimLine;  // what the device saw or did last
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ProgrammingFailure : public testing::TestWithParam<FailureCase> {};

// The log is checked without waiting, since the expected last line is the simulator's own act that
// made the run fail and not its record of a later reply.
TEST_P(ProgrammingFailure, GivesTheReasonAndStampsNothing) {
    const FailureCase& c = GetParam();
    std::vector<std::string> options = {"--no-pacing"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    SimProcess sim(UOO9KT_SIM_PATH, options);
    const ProgOutcome outcome = Program(sim, TestCard(2), 5);
    EXPECT_TRUE(outcome.RunFailed);
    EXPECT_FALSE(outcome.RunSucceeded);
    EXPECT_EQ(outcome.FailReason, c.reason);
    ASSERT_FALSE(sim.Lines().empty());
    EXPECT_EQ(sim.Lines().back(), c.lastSimLine);
    // An "image" line appears when the simulator has taken in a complete image, so none may be
    // there after a broken-off run.
    EXPECT_FALSE(AnyLineStartsWith(sim, "image"));
}

// The silent case runs into the program's own time-out, 401 polls of 10 ms, so it takes about four
// seconds even without pacing.
INSTANTIATE_TEST_SUITE_P(
    Faults, ProgrammingFailure,
    testing::Values(FailureCase{"ErrorToWrite", {"--fault", "announce-error"}, kReasonProgDeviceError, "tx ERROR"},
                    FailureCase{"ErrorAfterFrame", {"--fault", "transfer-error:3"}, kReasonProgDeviceError, "tx ERROR"},
                    FailureCase{"SilentAfterFrame", {"--fault", "silent:2"}, kReasonProgDeviceError, "silent"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

class ReadingFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ReadingFailure, GivesTheReasonAndLeavesTheBlockZero) {
    const FailureCase& c = GetParam();
    std::vector<std::string> options = {"--no-pacing"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    SimProcess sim(UOO9KT_SIM_PATH, options);
    ReadOutcome outcome = Read(sim);
    EXPECT_TRUE(outcome.RunFailed);
    EXPECT_FALSE(outcome.RunSucceeded);
    EXPECT_EQ(outcome.FailReason, c.reason);
    // 2 is expected after every failure, even when the device refused the request and no image
    // arrived at all.
    EXPECT_EQ(outcome.ReadGeneration, 2);
    EXPECT_TRUE(std::all_of(outcome.ReadBack.begin(), outcome.ReadBack.end(), [](std::uint8_t b) { return b == 0; }));
    // In most cases the last line is the program's closing word, which the simulator may log only
    // after Read has returned.
    ASSERT_TRUE(sim.WaitFor(c.lastSimLine));
    EXPECT_EQ(sim.Lines().back(), c.lastSimLine);
}

// The two reasons differ in when the fault shows. Damaged or short contents are found only after
// the transfer was accepted with OK, so they end in kReasonBadData; a fault in the exchange itself
// is answered with ERROR, unless the device sent ERROR to the request. Frames of 36 bytes are one
// byte over the longest accepted, 35.
INSTANTIATE_TEST_SUITE_P(
    Faults, ReadingFailure,
    testing::Values(FailureCase{"ErrorToRead", {"--fault", "announce-error"}, kReasonReadDeviceError, "tx ERROR"},
                    FailureCase{"BadFrameChecksum", {"--fault", "bad-checksum:2"}, kReasonReadDeviceError, "rx ERROR"},
                    FailureCase{"SilentAfterFrame", {"--fault", "silent:3"}, kReasonReadDeviceError, "rx ERROR"},
                    FailureCase{"DamagedImageByte", {"--fault", "damaged-byte"}, kReasonBadData, "rx OK"},
                    FailureCase{"Image300Bytes", {"--fault", "short-image"}, kReasonBadData, "rx OK"},
                    FailureCase{"MoreThan4096Bytes", {"--fault", "oversize"}, kReasonReadDeviceError, "rx ERROR"},
                    FailureCase{"ErrorDuringTransfer", {"--fault", "read-error:4"}, kReasonReadDeviceError, "rx ERROR"},
                    FailureCase{"FramesOf36Bytes", {"--frame-size", "36"}, kReasonReadDeviceError, "rx ERROR"},
                    FailureCase{"HundredBytesQueued", {"--fault", "flood:2"}, kReasonReadDeviceError, "rx ERROR"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Only the simulator's log matters here, so the outcome of Read is dropped. A single "rx ERROR"
// after the faulty frame shows that the program neither asked for it again nor requested another.
TEST(ReadingOverPty, BadChecksumIsAnsweredAtOnceAndOversizeAfterExactly4096Bytes) {
    {
        SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "bad-checksum:2"});
        Read(sim);
        EXPECT_EQ(LinesAfter(sim, "tx frame 2 32 bad-checksum", "rx ERROR"), std::vector<std::string>{"rx ERROR"});
    }
    {
        SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "oversize"});
        Read(sim);
        // 128 frames of 32 bytes fill the 4096 bytes; the 129th overflows.
        EXPECT_EQ(LinesAfter(sim, "tx frame 129 32", "rx ERROR"), std::vector<std::string>{"rx ERROR"});
    }
}

TEST(ReadingOverPty, Generation1ImageDecodes) {
    const SettingsEntry_v20 card = TestCard(1);
    const std::vector<std::uint8_t> image = ExpectedImage(card, 3);
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "uoo9kt_gen1_image.bin";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the simulator is started with it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--image", file.string()});

    const ReadOutcome outcome = Read(sim);
    ASSERT_TRUE(outcome.RunSucceeded) << outcome.FailReason;
    EXPECT_EQ(outcome.ReadGeneration, 1);
    EXPECT_EQ(outcome.ReadBack[offsetof(SettingsEntry_v20, ZumProf)], 0);
    EXPECT_EQ(outcome.ReadBack[offsetof(SettingsEntry_v20, TimePass)], 0);
    EXPECT_EQ(std::memcmp(outcome.ReadBack.data() + 289, card.Cord, 6), 0);
    // 353 bytes make eleven frames of 32 and a twelfth with a single byte.
    EXPECT_EQ(sim.Count("tx frame 12 1"), 1);
}

// An end frame that arrives together with another byte does not finish the read: the program
// answers NEXT, and only the end frame sent by itself gets the OK.
TEST(ReadingOverPty, EndFrameGluedToAByteIsAnEmptyFrameAndANextFollows) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "glued-end"});
    const ReadOutcome outcome = Read(sim);
    ASSERT_TRUE(outcome.RunSucceeded) << outcome.FailReason;
    EXPECT_EQ(outcome.ReadGeneration, 2);
    EXPECT_EQ(LinesAfter(sim, "tx end glued", "rx OK"), (std::vector<std::string>{"rx NEXT", "tx end", "rx OK"}));
}

// Stops during each phase: the run sets neither flag and sends nothing after
// the stop.
TEST(StopOverPty, ProgrammingStopsWhileAnnouncing) {
    // The last two arguments request the stop once the simulator has logged its second WRITE.
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "never-ready"});
    const ProgOutcome outcome = Program(sim, TestCard(2), 1, "rx WRITE", 2);
    EXPECT_FALSE(outcome.RunFailed);
    EXPECT_FALSE(outcome.RunSucceeded);
    // WRITE is repeated after 51 polls of 10 ms, about 510 ms, so a run that was still alive would
    // have sent a third one within this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(sim.Count("rx WRITE"), 2);
    EXPECT_EQ(sim.Lines().size(), 2u);
}

TEST(StopOverPty, ProgrammingStopsWhileTransferring) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "silent:3"});
    const ProgOutcome outcome = Program(sim, TestCard(2), 1, "silent");
    EXPECT_FALSE(outcome.RunFailed);
    EXPECT_FALSE(outcome.RunSucceeded);
    // No line is expected, so there is none to wait for; the pause gives a late one time to show
    // up before the log is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(LinesAfter(sim, "silent").empty());
}

TEST(StopOverPty, ReadingStopsWhileRequesting) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "never-ready"});
    const ReadOutcome outcome = Read(sim, "rx READ");
    EXPECT_FALSE(outcome.RunFailed);
    EXPECT_FALSE(outcome.RunSucceeded);
    // Longer than the 500 ms between two READs, so a request sent after the stop would be in the
    // log.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(sim.Lines(), std::vector<std::string>{"rx READ"});
}

// A read that fails on a silent device sends ERROR; a stopped one must end without it, which the
// empty remainder of the log checks.
TEST(StopOverPty, ReadingStopsWhileReceiving) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "silent:2"});
    const ReadOutcome outcome = Read(sim, "silent");
    EXPECT_FALSE(outcome.RunFailed);
    EXPECT_FALSE(outcome.RunSucceeded);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(LinesAfter(sim, "silent").empty());
}

}  // namespace
