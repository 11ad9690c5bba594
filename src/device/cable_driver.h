// The driver operations the cable link needs. Every call gives a status,
// 0 meaning success; the link treats any other value as failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

// One entry of the list of attached cables (100 bytes, ten fit the link's
// DeviceList).
struct CableInfo {
    char SerialNumber[32];  // NUL-terminated; what OpenBySerial takes
    char Location[64];      // NUL-terminated system name of the port, for messages
    std::uint32_t Flags;
};
static_assert(sizeof(CableInfo) == 100);

inline constexpr int kCableInfoSlots = 10;

class CableDriver {
public:
    virtual ~CableDriver() = default;

    // Builds the list of attached cables and gives their number.
    virtual int CreateDeviceList(std::uint32_t& count) = 0;
    // Copies at most `capacity` entries of that list.
    virtual int GetDeviceList(CableInfo* list, int capacity, std::uint32_t& count) = 0;
    virtual int OpenBySerial(const char* serial, std::uint32_t& handle) = 0;
    virtual int SetBaudRate(std::uint32_t handle, std::uint32_t baud) = 0;
    virtual int SetDataCharacteristics(std::uint32_t handle, std::uint8_t dataBits, std::uint8_t stopBits,
                                       std::uint8_t parity) = 0;
    virtual int SetFlowControl(std::uint32_t handle, std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) = 0;
    virtual int SetLatencyTimer(std::uint32_t handle, std::uint8_t milliseconds) = 0;
    // Bytes waiting to be read, bytes waiting to be sent, event bits.
    virtual int GetQueueStatus(std::uint32_t handle, std::uint32_t& rxQueued, std::uint32_t& txQueued,
                               std::uint32_t& events) = 0;
    virtual int Read(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& read) = 0;
    virtual int Write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) = 0;
    virtual int Close(std::uint32_t handle) = 0;

    // One line for the operator naming the port and what went wrong in the
    // last failed call, or what a setting could not do; empty when there is
    // nothing to say.
    virtual std::string Problem() const { return {}; }

    // The exchanges' pause between polls. A replaying fake may count the
    // pauses instead of sleeping.
    virtual void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};
