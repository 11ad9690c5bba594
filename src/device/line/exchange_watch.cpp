#include "device/line/exchange_watch.h"

#include <cstring>

#include "device/protocol.h"

namespace {

bool IsWord(const std::uint8_t* bytes, std::uint32_t count, const char* word) {
    return count == std::strlen(word) && std::memcmp(bytes, word, count) == 0;
}

}  // namespace

ExchangeWatch::ExchangeWatch(std::unique_ptr<CableDriver> inner, Listener listener)
    : ForwardingCableDriver(std::move(inner)), listener_(std::move(listener)) {}

int ExchangeWatch::Read(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& read) {
    const int status = Inner().Read(handle, buffer, count, read);
    // The serial backend hands a reply over whole, so a word is the whole of a read.
    if (status == 0 && !answered_ && (IsWord(buffer, read, kWordReady) || IsWord(buffer, read, kWordReadyNext))) {
        answered_ = true;
        if (listener_.answered) listener_.answered();
    }
    return status;
}

int ExchangeWatch::Write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) {
    const int status = Inner().Write(handle, bytes, count, written);
    // A data frame: ':' and its length, which the end frame has 0.
    if (status == 0 && written == count && count >= 3 && bytes[0] == kFrameStart && bytes[1] > 0) {
        sent_ += bytes[1];
        if (listener_.sent) listener_.sent(sent_);
    }
    return status;
}
