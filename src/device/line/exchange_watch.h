// What an exchange of the programming line does on the wire, for the operator
// to see: the moment the device takes up the request, and how much of the
// image has gone out. Called on the line's thread, between the link's calls.
#pragma once

#include <functional>
#include <memory>

#include "device/forwarding_cable_driver.h"

class ExchangeWatch : public ForwardingCableDriver {
public:
    struct Listener {
        std::function<void()> answered;       // once: the device said "READY" or "READYNEXT"
        std::function<void(int bytes)> sent;  // after each data frame: the image bytes out so far
    };

    ExchangeWatch(std::unique_ptr<CableDriver> inner, Listener listener);

    int Read(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& read) override;
    int Write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override;

private:
    Listener listener_;
    bool answered_ = false;
    int sent_ = 0;
};
