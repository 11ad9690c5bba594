#include "device/exchanges.h"

#include <algorithm>
#include <cstring>

#include "device/checksums.h"
#include "device/ftdi_controller.h"
#include "device/protocol.h"

namespace {

constexpr int kPollPauseMs = 10;
constexpr int kRequestPauseMs = 500;  // between "READ" requests
constexpr int kAnnounceRepeat = 50;   // "WRITE" goes out again after 51 polls
constexpr int kWriteIdleLimit = 400;  // polls of 10 ms without an answer to a frame
constexpr int kReadIdleLimit = 200;   // polls of 10 ms without a frame after "NEXT"

// Sends all `count` bytes; false on a driver failure or a short write.
bool SendAll(FTDI_Controller& link, const std::uint8_t* bytes, int count) {
    std::uint32_t written = 0;
    int status = link.Driver().Write(link.Handle, bytes, static_cast<std::uint32_t>(count), written);
    return status == 0 && written == static_cast<std::uint32_t>(count);
}

bool SendWord(FTDI_Controller& link, const char* word) {
    return SendAll(link, reinterpret_cast<const std::uint8_t*>(word), static_cast<int>(std::strlen(word)));
}

// Words whose write result does not matter any more.
void SendWordUnchecked(FTDI_Controller& link, const char* word) {
    std::uint32_t written = 0;
    link.Driver().Write(link.Handle, reinterpret_cast<const std::uint8_t*>(word),
                        static_cast<std::uint32_t>(std::strlen(word)), written);
}

// One poll into RxBuffer; false on a driver failure.
bool Poll(FTDI_Controller& link, int& count) {
    return link.PollRead(link.Handle, link.RxBuffer, kPollCapacity, count) == 0;
}

// The poll brought exactly this word and nothing else.
bool Replied(const FTDI_Controller& link, const char* word) {
    return std::strcmp(reinterpret_cast<const char*>(link.RxBuffer), word) == 0;
}

// Frame of `n` image bytes from `data`, or the end frame when n is 0.
int MakeFrame(std::uint8_t (&frame)[kFrameBufferSize], const std::uint8_t* data, int n) {
    frame[0] = kFrameStart;
    frame[1] = static_cast<std::uint8_t>(n);
    std::memcpy(frame + 2, data, static_cast<std::size_t>(n));
    frame[n + 2] = FrameChecksum(frame, n + 2);
    return n + 3;
}

}  // namespace

int WriteExchange(FTDI_Controller& link) {
    const int length = link.StagedLength;
    int count = 0;
    bool pending = false;

    int announce = 0;
    int requests = 0;
    bool ready = false;
    while (link.Running.load() && !ready) {
        if (announce == 0) {
            if (link.RequestLimit > 0 && requests++ == link.RequestLimit) return kExchangeNoAnswer;
            if (!SendWord(link, kWordWrite)) return kExchangeCableError;
        }
        link.Driver().Sleep(kPollPauseMs);
        if (++announce > kAnnounceRepeat) announce = 0;
        if (!Poll(link, count)) return kExchangeCableError;
        if (Replied(link, kWordError)) return kExchangeDeviceError;
        if (Replied(link, kWordReady)) ready = true;
        if (Replied(link, kWordReadyNext)) ready = pending = true;
    }
    if (!ready) return kExchangeStopped;

    std::uint8_t frame[kFrameBufferSize];
    int frameLength = MakeFrame(frame, link.TxBuffer, kFrameDataMax);
    bool endFrame = false;
    // Once the end frame is out the device may take the image at any moment: a
    // stop then waits for its verdict, so a device that took the image is
    // never reported as not programmed (the idle limit still ends the wait).
    bool endSent = false;
    int offset = 0;
    int idle = 0;
    while (link.Running.load() || endSent) {
        if (pending) {
            if (!SendAll(link, frame, frameLength)) return kExchangeCableError;
            endSent = endSent || endFrame;
            offset += kFrameDataMax;
            pending = false;
            idle = 0;
        } else {
            if (!Poll(link, count)) return kExchangeCableError;
            if (Replied(link, kWordNext)) {
                // Every "NEXT" after the end frame brings another end frame while the
                // offset runs on past the image, so only a data frame points into it.
                const int n = offset < length ? std::min(kFrameDataMax, length - offset) : 0;
                frameLength = MakeFrame(frame, n > 0 ? link.TxBuffer + offset : link.TxBuffer, n);
                endFrame = n == 0;
                pending = true;
            } else if (Replied(link, kWordOk)) {
                return kExchangeDone;
            } else if (Replied(link, kWordError)) {
                return kExchangeDeviceError;
            }
        }
        if (!pending) {
            link.Driver().Sleep(kPollPauseMs);
            if (++idle > kWriteIdleLimit) return kExchangeDeviceError;
        }
    }
    return kExchangeStopped;
}

int ReadExchange(FTDI_Controller& link) {
    int count = 0;
    int requests = 0;
    bool ready = false;
    while (link.Running.load() && !ready) {
        if (link.RequestLimit > 0 && requests++ == link.RequestLimit) return kExchangeNoAnswer;
        std::uint32_t written = 0;
        if (link.Driver().Write(link.Handle, reinterpret_cast<const std::uint8_t*>(kWordRead), 4, written) != 0) {
            return kExchangeCableError;
        }
        link.Driver().Sleep(kRequestPauseMs);
        if (!Poll(link, count)) return kExchangeCableError;
        if (Replied(link, kWordError)) return kExchangeDeviceError;
        if (Replied(link, kWordReady)) ready = true;
    }
    if (!ready) return kExchangeStopped;

    int total = 0;
    int idle = 0;
    bool nextDue = true;
    bool done = false;
    bool failed = false;
    bool silent = false;
    const std::uint8_t* rx = link.RxBuffer;
    while (link.Running.load() && !done && !failed) {
        if (nextDue) {
            if (!SendWord(link, kWordNext)) return kExchangeCableError;
            nextDue = false;
            idle = 0;
        } else {
            if (!Poll(link, count)) return kExchangeCableError;
            if (rx[0] == kFrameStart) {
                const int n = rx[1];
                if (count == 3 && n == 0 && rx[2] == kEndFrame[2]) {
                    done = true;
                    break;
                }
                if (n < kFrameDataLimit) {
                    if (rx[n + 2] != FrameChecksum(rx, n + 2)) {
                        failed = true;
                    } else {
                        nextDue = true;
                        if (total + n > kLinkBufferSize) {
                            failed = true;
                        } else {
                            std::memcpy(link.Staged + total, rx + 2, static_cast<std::size_t>(n));
                            total += n;
                        }
                    }
                }
            }
        }
        if (!nextDue) {
            link.Driver().Sleep(kPollPauseMs);
            if (++idle > kReadIdleLimit) failed = silent = true;
        }
    }
    if (!link.Running.load()) return kExchangeStopped;
    if (failed) {
        if (!silent || link.ErrorAfterSilence) SendWordUnchecked(link, kWordError);
        return kExchangeDeviceError;
    }
    SendWordUnchecked(link, kWordOk);
    link.StagedLength = total;
    return kExchangeDone;
}
