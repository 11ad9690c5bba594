// Holds the bytes a serial adapter delivers until they form whole replies, so
// that one poll sees a word or a frame complete, as an FTDI cable with a long
// latency timer delivers them. Other adapters, and FTDI cables whose latency
// timer stays at its default, hand over the same bytes in pieces.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

class ReplyAssembler {
public:
    using Clock = std::chrono::steady_clock;

    // Longer than any adapter holds bytes back (an FTDI latency timer reaches
    // 255 ms), so a quiet line this long means nothing more of a reply comes.
    static constexpr std::chrono::milliseconds kQuietRelease{300};

    // Bytes just received from the line.
    void Add(const std::uint8_t* bytes, std::size_t count, Clock::time_point now);
    // Bytes that may be handed on now: everything held once it parses as whole
    // words and frames, or once the line has been quiet for kQuietRelease;
    // otherwise none.
    std::size_t Ready(Clock::time_point now) const;
    // Moves up to `count` ready bytes to `out`; gives how many.
    std::size_t Take(std::uint8_t* out, std::size_t count, Clock::time_point now);

    std::size_t Held() const { return held_.size(); }

private:
    std::vector<std::uint8_t> held_;
    Clock::time_point lastArrival_{};
};

// True when `bytes` are whole device words ("READY", "NEXT", ...), whole
// frames (':' and a length byte n, then n data bytes and a checksum) and bytes
// that begin neither; false when they end inside a word or a frame.
bool WholeReplies(const std::uint8_t* bytes, std::size_t count);
