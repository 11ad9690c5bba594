/*
 * Sits between the device code and the real cable driver, passing transfers through and drawing
 * progress from their bytes. Write and Read call the inner driver first and look at the data only
 * if it succeeded; Frame keeps the totals and Show redraws the line.
 */
#include "progress_driver.h"

#include "device/protocol.h"

ProgressCableDriver::ProgressCableDriver(std::unique_ptr<CableDriver> inner, std::FILE* out, std::string title,
                                         bool reading, int frames)
    : ForwardingCableDriver(std::move(inner)),
      out_(out),
      title_(std::move(title)),
      reading_(reading),
      expected_(frames) {}

ProgressCableDriver::~ProgressCableDriver() {
    if (shown_) std::fputc('\n', out_);
}

void ProgressCableDriver::Show(const std::string& state) {
    // "\r" and erase-to-end keep the line in place however its length changes.
    std::fprintf(out_, "\r%s: %s\x1b[K", title_.c_str(), state.c_str());
    // The line has no newline, so without a flush it could stay in the buffer.
    std::fflush(out_);
    shown_ = true;
}

void ProgressCableDriver::Frame(const std::uint8_t* bytes, std::uint32_t count) {
    // Each transfer is taken as one frame, with its data length in the second byte; shorter
    // transfers, other start bytes and zero lengths are not counted.
    if (count < 3 || bytes[0] != kFrameStart || bytes[1] == 0) return;
    ++frames_;
    // With 8 frames expected, two frames of length 16 show "кадр 2 из 8, 32 байт".
    bytes_ += bytes[1];
    std::string state = "кадр " + std::to_string(frames_);
    if (expected_ > 0) state += " из " + std::to_string(expected_);
    Show(state + ", " + std::to_string(bytes_) + " байт");
}

int ProgressCableDriver::Write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count,
                               std::uint32_t& written) {
    const int status = Inner().Write(handle, bytes, count, written);
    if (status != 0) return status;
    const std::string word(reinterpret_cast<const char*>(bytes), count);
    if (word == kWordWrite || word == kWordRead) Show("ожидание ответа прибора");
    if (!reading_) Frame(bytes, count);
    return status;
}

int ProgressCableDriver::Read(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& read) {
    const int status = Inner().Read(handle, buffer, count, read);
    // Uses the count actually received, not the one requested.
    if (status == 0 && reading_) Frame(buffer, read);
    return status;
}
