// The progress of a device run on a terminal, read off the bytes that cross
// the cable: the phase, frame n of N, the image bytes so far. One line,
// rewritten in place, ended when the run ends.
#pragma once

#include <cstdio>
#include <string>

#include "device/forwarding_cable_driver.h"

class ProgressCableDriver : public ForwardingCableDriver {
public:
    // `title` names the run; frames are counted as they go out, or as they
    // come in when `reading`; `frames` is how many are expected, 0 when not
    // known in advance.
    ProgressCableDriver(std::unique_ptr<CableDriver> inner, std::FILE* out, std::string title, bool reading,
                        int frames);
    ~ProgressCableDriver() override;

    int Write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override;
    int Read(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& read) override;

private:
    void Frame(const std::uint8_t* bytes, std::uint32_t count);
    void Show(const std::string& state);

    std::FILE* out_;
    std::string title_;
    bool reading_;
    int expected_;
    int frames_ = 0;
    int bytes_ = 0;
    bool shown_ = false;
};
