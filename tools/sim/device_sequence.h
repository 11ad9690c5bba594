// The devices on the simulated cable, one at a time: a single device that
// stays, or a sequence whose devices are taken away a set time after the
// program first spoke to them, with a spell of nothing on the line before the
// next one comes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "sim_device.h"
#include "sim_options.h"

class DeviceSequence {
public:
    using Clock = SimDevice::Clock;

    // One device per image; with `options.devices` empty the one device stays.
    DeviceSequence(const SimOptions& options, std::vector<std::vector<std::uint8_t>> images, SimDevice::Send send,
                   std::ostream& log);

    // Bytes from the program: to the device attached, lost while there is none.
    void Receive(const std::uint8_t* bytes, std::size_t count);
    // Takes a served device away and brings the next when its time has come.
    void Tick(Clock::time_point now);
    bool HungUp() const { return device_ != nullptr && device_->HungUp(); }

private:
    void Attach(std::size_t index);
    void Log(const std::string& text);

    SimOptions options_;
    std::vector<std::vector<std::uint8_t>> images_;
    SimDevice::Send send_;
    std::ostream& log_;
    bool sequence_;
    std::size_t next_ = 0;  // the device that comes next
    std::unique_ptr<SimDevice> device_;
    Clock::time_point nextArrival_{};
    Clock::time_point started_ = Clock::now();
};
