// A cable driver that writes every call of another to a support trace: the
// open and every setting with its status, each write, each poll that brought
// bytes, and what the driver had to say about a call. One trace may follow
// several runs in turn.
#pragma once

#include <memory>

#include "device/cable_driver.h"
#include "device/serial_trace.h"

class TracingCableDriver : public CableDriver {
public:
    TracingCableDriver(std::unique_ptr<CableDriver> inner, std::shared_ptr<SerialTrace> trace);

    int CreateDeviceList(std::uint32_t& count) override;
    int GetDeviceList(CableInfo* list, int capacity, std::uint32_t& count) override;
    int OpenBySerial(const char* serial, std::uint32_t& handle) override;
    int SetBaudRate(std::uint32_t handle, std::uint32_t baud) override;
    int SetDataCharacteristics(std::uint32_t handle, std::uint8_t dataBits, std::uint8_t stopBits,
                               std::uint8_t parity) override;
    int SetFlowControl(std::uint32_t handle, std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) override;
    int SetLatencyTimer(std::uint32_t handle, std::uint8_t milliseconds) override;
    int GetQueueStatus(std::uint32_t handle, std::uint32_t& rxQueued, std::uint32_t& txQueued,
                       std::uint32_t& events) override;
    int Read(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& read) override;
    int Write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override;
    int Close(std::uint32_t handle) override;
    std::string Problem() const override { return inner_->Problem(); }
    void Sleep(int milliseconds) override { inner_->Sleep(milliseconds); }

private:
    // Writes "what: status N" and the driver's note, if any; gives the status.
    int Result(const std::string& what, int status);

    std::unique_ptr<CableDriver> inner_;
    std::shared_ptr<SerialTrace> trace_;
    std::uint32_t floodNoted_ = 0;
};
