/*
 * Gathers received bytes in one buffer and decides when they may be handed on. Add appends and
 * stamps the arrival time, Ready parses the buffer from its start or applies the quiet-time rule,
 * and Take removes what Ready allows. Nothing is parsed incrementally: each Ready call walks all
 * the held bytes again, so the buffer must begin at the start of a reply.
 */
#include "device/reply_assembler.h"

#include <algorithm>
#include <cstring>

#include "device/protocol.h"

namespace {

// What the device sends; "READYNEXT" before "READY" so the longer word wins.
const char* const kDeviceWords[] = {kWordReadyNext, kWordReady, kWordNext, kWordOk, kWordError};

enum class Unit { Whole, Partial, None };

// The device word at the start of `bytes`: its length in `length` when whole.
Unit WordAt(const std::uint8_t* bytes, std::size_t count, std::size_t& length) {
    bool partial = false;
    // A whole word wins over a longer one still possible: "READY" alone is Partial against
    // READYNEXT, then Whole against READY, while "REA" stays Partial.
    for (const char* word : kDeviceWords) {
        const std::size_t n = std::strlen(word);
        const std::size_t common = std::min(n, count);
        if (std::memcmp(bytes, word, common) != 0) continue;
        if (common == n) {
            length = n;
            return Unit::Whole;
        }
        partial = true;
    }
    return partial ? Unit::Partial : Unit::None;
}

}  // namespace

bool WholeReplies(const std::uint8_t* bytes, std::size_t count) {
    std::size_t at = 0;
    while (at < count) {
        const std::size_t rest = count - at;
        if (bytes[at] == kFrameStart) {
            if (rest < 2) return false;
            // The start byte, the length byte and the checksum add three to the data: 3A 02 41 42
            // C4 gives 2 + 3 = 5.
            const std::size_t length = bytes[at + 1] + 3u;
            if (rest < length) return false;
            at += length;
            continue;
        }
        // A byte that begins no word keeps this length of 1 and is stepped over, so noise cannot
        // block the replies behind it.
        std::size_t length = 1;
        if (WordAt(bytes + at, rest, length) == Unit::Partial) return false;
        at += length;
    }
    return true;
}

void ReplyAssembler::Add(const std::uint8_t* bytes, std::size_t count, Clock::time_point now) {
    if (count == 0) return;
    held_.insert(held_.end(), bytes, bytes + count);
    lastArrival_ = now;
}

std::size_t ReplyAssembler::Ready(Clock::time_point now) const {
    if (held_.empty()) return 0;
    if (now - lastArrival_ >= kQuietRelease) return held_.size();
    return WholeReplies(held_.data(), held_.size()) ? held_.size() : 0;
}

std::size_t ReplyAssembler::Take(std::uint8_t* out, std::size_t count, Clock::time_point now) {
    const std::size_t n = std::min(count, Ready(now));
    std::copy_n(held_.begin(), n, out);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}
