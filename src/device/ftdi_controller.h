// The cable link: finds the one attached cable, opens and configures it,
// polls it for replies, runs one exchange with the device and closes the cable
// when destroyed. A link object serves one run.
#pragma once

#include <atomic>
#include <cstdint>

#include "device/cable_driver.h"

inline constexpr int kLinkBufferSize = 4096;

// Results of Open.
inline constexpr int kOpenDone = 0;
inline constexpr int kOpenDriverFailure = 1;
inline constexpr int kOpenNoCable = 2;
inline constexpr int kOpenSeveralCables = 3;

// Results of Start and of both exchanges.
inline constexpr int kExchangeDone = 0;
inline constexpr int kExchangeCableError = 1;
inline constexpr int kExchangeStopped = 2;
inline constexpr int kExchangeDeviceError = 3;
// Only with RequestLimit set: the device never answered the request.
inline constexpr int kExchangeNoAnswer = 4;

class FTDI_Controller {
public:
    explicit FTDI_Controller(CableDriver& driver);
    FTDI_Controller(const FTDI_Controller&) = delete;
    FTDI_Controller& operator=(const FTDI_Controller&) = delete;

    virtual int RunExchange();
    virtual ~FTDI_Controller();

    // Opens the single attached cable at 19200 baud 8N1 and stages `data` (the
    // image to write; absent for a read). 0 opened, 1 driver failure, 2 no
    // cable, 3 more than one cable.
    int Open(const std::uint8_t* data, int length);
    // Runs the exchange on the calling thread until it ends; 1 at once when
    // the cable is not open.
    int Start();
    // May be called from any thread, also before Start; the exchange ends with
    // 2 at its next loop test and writes nothing more.
    void Stop();

    // One non-blocking poll: zero-fills `capacity` bytes of `buffer` and reads
    // the queued bytes when there are fewer than `capacity` of them. Stores the
    // queued count in `count`; gives the driver status.
    int PollRead(std::uint32_t handle, std::uint8_t* buffer, int capacity, int& count);

    CableDriver& Driver() { return driver_; }

    CableInfo DeviceList[kCableInfoSlots];
    std::uint32_t Handle = 0;
    std::atomic<bool> Running{false};
    std::atomic<bool> StopRequested{false};
    // How many "WRITE" or "READ" requests the exchange sends before it gives
    // up with kExchangeNoAnswer; 0 asks without end. The programming line sets
    // it, so a device that is not there is told from one that does not answer.
    int RequestLimit = 0;
    // Whether a read whose device fell silent still ends with "ERROR" to it.
    // The programming line clears it: a device silent in the middle of a read
    // has mostly been taken away, and the word would reach the next one
    // attached in its place.
    bool ErrorAfterSilence = true;
    std::uint8_t TxBuffer[kLinkBufferSize];
    std::uint8_t RxBuffer[kLinkBufferSize];
    std::uint8_t Staged[kLinkBufferSize];
    std::int32_t StagedLength = 0;

private:
    CableDriver& driver_;
};

// Runs the read exchange instead of the write exchange.
class FTDI_ReadCtrl : public FTDI_Controller {
public:
    using FTDI_Controller::FTDI_Controller;
    int RunExchange() override;
};
