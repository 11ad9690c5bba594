// A cable driver that hands every call to another; watchers of the link
// derive from it and override only what they look at.
#pragma once

#include <memory>

#include "device/cable_driver.h"

// Statuses and output references pass through untouched, so a caller sees the inner driver's
// results as if it used that driver directly. An override sees the calls made through this object,
// not those the inner driver makes on itself.
class ForwardingCableDriver : public CableDriver {
public:
    // Takes sole ownership. `inner` must not be null, since the calls dereference it without a
    // test.
    explicit ForwardingCableDriver(std::unique_ptr<CableDriver> inner) : inner_(std::move(inner)) {}

    int CreateDeviceList(std::uint32_t& count) override { return inner_->CreateDeviceList(count); }
    int GetDeviceList(CableInfo* list, int capacity, std::uint32_t& count) override {
        return inner_->GetDeviceList(list, capacity, count);
    }
    int OpenBySerial(const char* serial, std::uint32_t& handle) override {
        return inner_->OpenBySerial(serial, handle);
    }
    int SetBaudRate(std::uint32_t handle, std::uint32_t baud) override { return inner_->SetBaudRate(handle, baud); }
    int SetDataCharacteristics(std::uint32_t handle, std::uint8_t dataBits, std::uint8_t stopBits,
                               std::uint8_t parity) override {
        return inner_->SetDataCharacteristics(handle, dataBits, stopBits, parity);
    }
    int SetFlowControl(std::uint32_t handle, std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) override {
        return inner_->SetFlowControl(handle, flow, xon, xoff);
    }
    int SetLatencyTimer(std::uint32_t handle, std::uint8_t milliseconds) override {
        return inner_->SetLatencyTimer(handle, milliseconds);
    }
    int GetQueueStatus(std::uint32_t handle, std::uint32_t& rxQueued, std::uint32_t& txQueued,
                       std::uint32_t& events) override {
        return inner_->GetQueueStatus(handle, rxQueued, txQueued, events);
    }
    // `buffer` and `read` are filled by the inner driver, so an override that looks at the bytes
    // has to forward the call first, as ExchangeWatch does.
    int Read(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& read) override {
        return inner_->Read(handle, buffer, count, read);
    }
    int Write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override {
        return inner_->Write(handle, bytes, count, written);
    }
    int Close(std::uint32_t handle) override { return inner_->Close(handle); }
    std::string Problem() const override { return inner_->Problem(); }
    // The exchanges pause through the driver, and their idle limits count polls. The pause must
    // therefore be forwarded too: 400 polls of 10 ms make a 4 second limit only if each one really
    // waits.
    void Sleep(int milliseconds) override { inner_->Sleep(milliseconds); }

protected:
    // Lets a derived class call the wrapped driver while ownership stays here; the reference is
    // valid as long as this object lives.
    CableDriver& Inner() { return *inner_; }

private:
    std::unique_ptr<CableDriver> inner_;
};
