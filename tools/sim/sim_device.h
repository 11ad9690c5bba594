// The simulated device: answers the programming and reading exchanges from a
// stored image, checks what it receives, and misbehaves on request.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim_options.h"

class SimDevice {
public:
    using Clock = std::chrono::steady_clock;
    using Send = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

    // `send` puts bytes on the wire, each call one write; `log` gets one line
    // per event, stamped with the seconds since `started`.
    SimDevice(const SimOptions& options, std::vector<std::uint8_t> image, Send send, std::ostream& log,
              Clock::time_point started = Clock::now());

    // Bytes from the program, in arrival order.
    void Receive(const std::uint8_t* bytes, std::size_t count);
    // Acts on what is due by now (the "NEXT" after "READY").
    void Tick(Clock::time_point now);
    // The device has let go of the line: the caller closes it.
    bool HungUp() const { return hungUp_; }
    // True once `stay` has passed since the program's first "WRITE" or "READ"
    // to the device: the operator takes it away then, whatever it is doing.
    bool Stayed(Clock::time_point now, std::chrono::milliseconds stay) const;

private:
    enum class State { Idle, Receiving, Sending, Silent };

    // One event line, stamped with the seconds since `started`.
    void Log(const std::string& text);
    // What the real device would refuse; the tests fail on any.
    void Violation(const std::string& text);
    void HangUp();
    void HandleWord(const std::string& word);
    void HandleFrame(const std::vector<std::uint8_t>& frame);
    void StartProgramming();
    void StartReading();
    void SendNextFrame();
    void SendWord(const char* word);
    void SendFrame(const std::uint8_t* data, int n, bool spoilChecksum);
    void Finish();
    std::vector<std::uint8_t> ImageToSend() const;

    SimOptions options_;
    std::vector<std::uint8_t> image_;
    Send send_;
    std::ostream& log_;

    std::vector<std::uint8_t> input_;
    State state_ = State::Idle;
    bool frameAsked_ = false;  // a "NEXT" went out and its frame has not come
    bool nextScheduled_ = false;
    Clock::time_point nextAt_{};
    std::vector<std::uint8_t> received_;
    std::vector<std::uint8_t> outgoing_;
    std::size_t sentOffset_ = 0;
    int frames_ = 0;
    bool endGlued_ = false;
    bool endSent_ = false;        // reading: the end frame went out
    bool endAnswered_ = false;    // programming: "NEXT" already answered one end frame
    bool exchangeEnded_ = false;  // only "WRITE" or "READ" may come now
    bool hungUp_ = false;
    std::optional<Clock::time_point> firstContact_;
    Clock::time_point started_;
};
