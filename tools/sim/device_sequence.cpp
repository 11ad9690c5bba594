/*
 * Keeps at most one SimDevice alive and hands it the bytes and ticks that come in. In a sequence,
 * Tick removes the device once its stay is over, waits out the gap and attaches the next; after
 * the last one the line stays empty.
 */
#include "device_sequence.h"

#include <cstdio>

DeviceSequence::DeviceSequence(const SimOptions& options, std::vector<std::vector<std::uint8_t>> images,
                               SimDevice::Send send, std::ostream& log)
    : options_(options),
      images_(std::move(images)),
      send_(std::move(send)),
      log_(log),
      sequence_(!options.devices.empty()) {
    // Needs at least one image.
    Attach(0);
}

void DeviceSequence::Receive(const std::uint8_t* bytes, std::size_t count) {
    if (device_ != nullptr) device_->Receive(bytes, count);
}

void DeviceSequence::Tick(Clock::time_point now) {
    if (device_ != nullptr) {
        device_->Tick(now);
        if (!sequence_ || !device_->Stayed(now, std::chrono::milliseconds(options_.stayMs))) return;
        // Attach has already moved next_ past this device, so it equals the device's number
        // counted from 1.
        Log("device " + std::to_string(next_) + " gone");
        device_.reset();
        nextArrival_ = now + std::chrono::milliseconds(options_.awayMs);
        return;
    }
    if (next_ < images_.size() && now >= nextArrival_) Attach(next_);
}

void DeviceSequence::Attach(std::size_t index) {
    SimOptions options = options_;
    // The fault is for one device of the sequence, or for each.
    if (options.faultDevice != 0 && static_cast<std::size_t>(options.faultDevice) != index + 1)
        options.fault = SimFault::None;
    // started_ is shared, so the stamps of all devices run from one zero. An image programmed into
    // a device is lost with it.
    device_ = std::make_unique<SimDevice>(options, images_[index], send_, log_, started_);
    next_ = index + 1;
    if (sequence_) Log("device " + std::to_string(next_) + " attached");
}

void DeviceSequence::Log(const std::string& text) {
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    char stamp[24];
    std::snprintf(stamp, sizeof stamp, "%.3f ", seconds);
    log_ << stamp << text << std::endl;
}
