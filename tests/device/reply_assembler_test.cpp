// The serial backend's reply assembler: whatever pieces an adapter delivers,
// a poll sees whole words and frames, and a line gone quiet gives up what it
// holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/checksums.h"
#include "device/reply_assembler.h"

namespace {

using Clock = ReplyAssembler::Clock;
using std::chrono::milliseconds;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> Frame(int n) {
    std::vector<std::uint8_t> frame{0x3A, static_cast<std::uint8_t>(n)};
    for (int i = 0; i < n; ++i) frame.push_back(static_cast<std::uint8_t>(i == 0 ? 0x3A : i));
    frame.push_back(FrameChecksum(frame.data(), n + 2));
    return frame;
}

std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SplitCase {
    const char* name;
    std::vector<std::uint8_t> reply;
    std::vector<std::size_t> cuts;  // the adapter hands over the pieces between these offsets
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class ReplySplits : public testing::TestWithParam<SplitCase> {};

// Each piece arrives 16 ms after the one before (an FTDI cable at its default
// latency); nothing is handed on until the last piece, then all of it at once.
TEST_P(ReplySplits, HeldUntilWholeThenHandedOnInOnePiece) {
    const SplitCase& c = GetParam();
    ReplyAssembler assembler;
    Clock::time_point now{};
    std::size_t from = 0;
    std::vector<std::size_t> ends = c.cuts;
    ends.push_back(c.reply.size());
    for (std::size_t end : ends) {
        assembler.Add(c.reply.data() + from, end - from, now);
        from = end;
        now += milliseconds(16);
        if (end < c.reply.size()) {
            EXPECT_EQ(assembler.Ready(now), 0u) << "after byte " << end;
        }
    }
    ASSERT_EQ(assembler.Ready(now), c.reply.size());
    std::vector<std::uint8_t> out(200);
    ASSERT_EQ(assembler.Take(out.data(), out.size(), now), c.reply.size());
    out.resize(c.reply.size());
    EXPECT_EQ(out, c.reply);
    EXPECT_EQ(assembler.Held(), 0u);
}

std::vector<std::size_t> EveryByte(std::size_t n) {
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < n; ++i) cuts.push_back(i);
    return cuts;
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, ReplySplits,
    testing::Values(
        SplitCase{"ReadyOneByteAtATime", Bytes("READY"), EveryByte(5)},
        SplitCase{"ReadyNextInThree", Bytes("READYNEXT"), {2, 7}}, SplitCase{"ErrorInTwo", Bytes("ERROR"), {3}},
        SplitCase{"OkInTwo", Bytes("OK"), {1}}, SplitCase{"NextInTwo", Bytes("NEXT"), {2}},
        SplitCase{"FrameAfterStartByte", Frame(32), {1}}, SplitCase{"FrameAfterLengthByte", Frame(32), {2}},
        SplitCase{"FrameBeforeChecksum", Frame(32), {34}}, SplitCase{"FrameInThreeBursts", Frame(35), {10, 20}},
        SplitCase{"FrameOneByteAtATime", Frame(33), EveryByte(36)}, SplitCase{"LastFrameOfSix", Frame(6), {4}},
        SplitCase{"EndFrameInTwo", Frame(0), {2}}, SplitCase{"FrameOfThirtySixOrMore", Frame(40), {30}},
        SplitCase{"ManyFramesQueued", Join(Join(Frame(32), Frame(32)), Join(Frame(32), Frame(6))), {50}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// Whole replies, and whatever cannot begin one, cost no waiting.
TEST(ReplyAssembler, WholeRepliesAndNoiseAreHandedOnAtOnce) {
    const std::vector<std::vector<std::uint8_t>> cases = {Bytes("READY"),
                                                          Bytes("NEXT"),
                                                          Frame(32),
                                                          Frame(0),
                                                          Join(Frame(0), {0x00}),
                                                          Bytes("XYZ"),
                                                          Join(Bytes("OK"), Bytes("NEXT")),
                                                          {0x00, 0xFF}};
    for (const auto& reply : cases) {
        ReplyAssembler assembler;
        const Clock::time_point now{};
        assembler.Add(reply.data(), reply.size(), now);
        EXPECT_EQ(assembler.Ready(now), reply.size()) << std::string(reply.begin(), reply.end());
    }
}

// A reply cut short for good is handed on once the line has been quiet
// longer than any adapter holds bytes, so the exchange sees it and fails as
// the device meant it to.
TEST(ReplyAssembler, ReleasesAPartOnlyAfterTheLineWentQuiet) {
    const std::vector<std::vector<std::uint8_t>> cases = {{0x3A},
                                                          {0x3A, 0x20, 1, 2, 3},
                                                          Bytes("REA"),
                                                          Join(Frame(4), Bytes("NE"))};
    for (const auto& part : cases) {
        ReplyAssembler assembler;
        const Clock::time_point start{};
        assembler.Add(part.data(), part.size(), start);
        EXPECT_EQ(assembler.Ready(start + ReplyAssembler::kQuietRelease - milliseconds(1)), 0u);
        EXPECT_EQ(assembler.Ready(start + ReplyAssembler::kQuietRelease), part.size());
    }
    // The adapter's own hold-back (an FTDI timer can be set to 255 ms) must
    // not cut a reply in two.
    EXPECT_GT(ReplyAssembler::kQuietRelease, milliseconds(255));
}

// The poll reads what the queue status reported and leaves the rest for the
// next reply.
TEST(ReplyAssembler, TakeMovesOnlyWhatIsReady) {
    ReplyAssembler assembler;
    const Clock::time_point now{};
    const std::vector<std::uint8_t> frame = Frame(32);
    assembler.Add(frame.data(), frame.size(), now);
    assembler.Add(reinterpret_cast<const std::uint8_t*>("RE"), 2, now);
    std::uint8_t out[100];
    EXPECT_EQ(assembler.Take(out, sizeof out, now), 0u);
    assembler.Add(reinterpret_cast<const std::uint8_t*>("ADY"), 3, now);
    EXPECT_EQ(assembler.Take(out, 10, now), 10u);
    EXPECT_EQ(assembler.Held(), frame.size() + 5 - 10);
}

}  // namespace
