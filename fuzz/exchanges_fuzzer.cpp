// Both exchanges against a driver that replays arbitrary device bytes in
// arbitrary poll splits. The first byte picks the exchange; then each poll
// takes a length byte and that many bytes. Pacing is counted, not slept, and
// the run is stopped after a fixed number of polls.
#include <cstdint>
#include <cstring>
#include <random>

#include "device/device_runs.h"
#include "device/exchanges.h"
#include "device/ftdi_controller.h"

namespace {

// Plays the device from the fuzz input: each status poll cuts the next chunk from the data and the
// following read hands it over. Configuration calls and writes just succeed, so only the replies
// vary.
class ReplayDriver : public CableDriver {
public:
    ReplayDriver(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Set after construction, since the link itself is built on this driver; it must be in place
    // before the exchange runs, because the poll that ends the input calls through it.
    FTDI_Controller* link = nullptr;

    int CreateDeviceList(std::uint32_t& count) override {
        count = 1;
        return 0;
    }
    int GetDeviceList(CableInfo* list, int, std::uint32_t& count) override {
        std::memset(list, 0, sizeof *list);
        std::strcpy(list->SerialNumber, "FUZZ");
        count = 1;
        return 0;
    }
    int OpenBySerial(const char*, std::uint32_t& handle) override {
        handle = 1;
        return 0;
    }
    int SetBaudRate(std::uint32_t, std::uint32_t) override { return 0; }
    int SetDataCharacteristics(std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) override { return 0; }
    int SetFlowControl(std::uint32_t, std::uint16_t, std::uint8_t, std::uint8_t) override { return 0; }
    int SetLatencyTimer(std::uint32_t, std::uint8_t) override { return 0; }

    int GetQueueStatus(std::uint32_t, std::uint32_t& rx, std::uint32_t& tx, std::uint32_t& ev) override {
        tx = ev = 0;
        // The input's end or the 3001st poll stops the link and reports an empty queue, so an
        // exchange that keeps waiting still ends.
        if (++polls_ > kPollBudget || pos_ >= size_) {
            link->Stop();
            rx = 0;
            return 0;
        }
        // A length byte of 215 gives 105, and one of 110 gives an empty poll.
        std::size_t n = data_[pos_++] % 110;  // beyond 100 the poll reads as empty
        // The last chunk is cut to the bytes left, so the copy in Read stays inside the input.
        if (n > size_ - pos_) n = size_ - pos_;
        chunk_ = data_ + pos_;
        chunkSize_ = n;
        pos_ += n;
        rx = static_cast<std::uint32_t>(n);
        return 0;
    }
    int Read(std::uint32_t, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& read) override {
        if (count != chunkSize_) __builtin_trap();  // the link reads exactly what is queued
        std::memcpy(buffer, chunk_, count);
        read = count;
        return 0;
    }
    int Write(std::uint32_t, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override {
        if (count > 64) __builtin_trap();  // words and frames only
        (void)bytes;
        written = count;
        return 0;
    }
    int Close(std::uint32_t) override { return 0; }
    void Sleep(int) override {}

private:
    static constexpr int kPollBudget = 3000;
    const std::uint8_t* data_;
    std::size_t size_;
    // Byte 0 has already picked the exchange, so the replay starts after it.
    std::size_t pos_ = 1;
    const std::uint8_t* chunk_ = nullptr;
    std::size_t chunkSize_ = 0;
    int polls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    ReplayDriver driver(data, size);
    if (data[0] & 1) {
        FTDI_ReadCtrl link(driver);
        driver.link = &link;
        ReadOutcome outcome;
        ExecuteReading(link, outcome);
        // Both flags may be unset, as when the run is stopped midway, but never both set.
        if (outcome.RunSucceeded && outcome.RunFailed) __builtin_trap();
        if (outcome.RunSucceeded && outcome.ReadGeneration != 1 && outcome.ReadGeneration != 2) {
            __builtin_trap();
        }
    } else {
        FTDI_Controller link(driver);
        driver.link = &link;
        SettingsEntry_v20 card = EmptyCard();
        // Bit 1 of the first byte picks the version: 0 gives 1 and 2 gives 2. Bit 0 is clear on
        // this branch.
        card.Version = static_cast<std::uint8_t>(1 + (data[0] >> 1 & 1));
        // Seeded from the input, so the same bytes repeat the same run.
        std::mt19937 random(data[0]);
        ProgOutcome outcome;
        ExecuteProgramming(link, card, random, outcome);
        if (outcome.RunSucceeded && outcome.RunFailed) __builtin_trap();
    }
    return 0;
}
