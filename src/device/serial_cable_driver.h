// The production cable backend on QtSerialPort. A cable is a serial port with
// the FTDI USB vendor id, listed and opened by its serial number; with a port
// path given, that device is the one cable whatever its ids.
//
// Received bytes reach the exchanges only as whole words and frames (see
// ReplyAssembler), and a port that hangs up fails the next poll or write.
#pragma once

#include <memory>
#include <string>

#include "device/cable_driver.h"
#include "device/reply_assembler.h"

class QSerialPort;

inline constexpr std::uint16_t kFtdiVendorId = 0x0403;

class SerialCableDriver : public CableDriver {
public:
    explicit SerialCableDriver(std::string portPath = {});
    ~SerialCableDriver() override;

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
    std::string Problem() const override { return problem_; }
    // Sleeps, but wakes as soon as the port hangs up, so that the next poll
    // reports it without waiting out a long pause.
    void Sleep(int milliseconds) override;

    // The system path of the port opened, or of the one that would be.
    const std::string& PortLocation() const { return location_; }

private:
    int SettingStatus(bool applied) const;
    bool IsOpen(std::uint32_t handle) const;
    int HungUp();

    std::string portPath_;
    std::unique_ptr<QSerialPort> port_;
    int fd_ = -1;
    std::string location_;
    std::string latencyFile_;
    // Settings a port given by path but not made by FTDI cannot take (a
    // pseudo-terminal, another adaptor) do not stop the run.
    bool bestEffort_ = false;
    ReplyAssembler replies_;
    std::string problem_;
};
