// A scripted cable: statuses per call, cable count, replies per poll, and a
// record of every call and every byte written.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "device/cable_driver.h"

// Stands in for the cable in tests: a test sets the script fields, runs the code that drives the
// cable, then checks the record. Each queue poll moves the next reply into `pending`, which Read
// copies from, so a poll must come before a read. Statuses are returned as set and, except in
// OpenBySerial, do not change what a call does. Polls, writes and pauses are not listed in
// `calls`.
struct FakeCableDriver : CableDriver {
    // Script.
    std::uint32_t cables = 1;
    int createStatus = 0, listStatus = 0, openStatus = 0;
    int baudStatus = 0, dataStatus = 0, flowStatus = 0, latencyStatus = 0;
    int queueStatus = 0, readStatus = 0, writeStatus = 0;
    std::uint32_t writeShortBy = 0;    // bytes a write leaves unwritten
    std::deque<std::string> replies;   // one per queue-status call; "" = nothing queued
    // Set above the reply's size, it makes Read come up short: 10 reported with 4 bytes pending
    // lets a read of 10 return 4.
    std::uint32_t queuedOverride = 0;  // reported instead of the reply's size when not 0

    // Record.
    std::vector<std::string> calls;
    // Holds the full bytes of each write, including those `writeShortBy` reports as unwritten.
    std::string written;
    int closes = 0;
    std::uint32_t handleGiven = 7;
    std::string pending;
    // The pauses asked for, in order; how many had passed at each write.
    std::vector<int> sleeps;
    // One entry per write: two pauses, a write, one more pause and a write give {2, 3}.
    std::vector<std::size_t> sleepsBeforeWrite;
    std::function<void(FakeCableDriver&)> onSleep;  // after each pause

    int CreateDeviceList(std::uint32_t& count) override {
        calls.push_back("create");
        count = cables;
        return createStatus;
    }
    int GetDeviceList(CableInfo* list, int capacity, std::uint32_t& count) override {
        calls.push_back("list");
        // Fills no more than `capacity` entries, yet `count` reports all cables: 3 cables with
        // room for 2 give FT0001 and FT0002 and a count of 3.
        for (int i = 0; i < capacity && i < static_cast<int>(cables); ++i) {
            std::snprintf(list[i].SerialNumber, sizeof list[i].SerialNumber, "FT%04d", i + 1);
        }
        count = cables;
        return listStatus;
    }
    int OpenBySerial(const char* serial, std::uint32_t& handle) override {
        calls.push_back(std::string("open ") + serial);
        // A failed open leaves the caller's handle untouched.
        if (openStatus == 0) handle = handleGiven;
        return openStatus;
    }
    int SetBaudRate(std::uint32_t, std::uint32_t baud) override {
        calls.push_back("baud " + std::to_string(baud));
        return baudStatus;
    }
    int SetDataCharacteristics(std::uint32_t, std::uint8_t bits, std::uint8_t stop, std::uint8_t parity) override {
        calls.push_back("data " + std::to_string(bits) + " " + std::to_string(stop) + " " + std::to_string(parity));
        return dataStatus;
    }
    int SetFlowControl(std::uint32_t, std::uint16_t flow, std::uint8_t, std::uint8_t) override {
        calls.push_back("flow " + std::to_string(flow));
        return flowStatus;
    }
    int SetLatencyTimer(std::uint32_t, std::uint8_t ms) override {
        calls.push_back("latency " + std::to_string(ms));
        return latencyStatus;
    }
    int GetQueueStatus(std::uint32_t, std::uint32_t& rx, std::uint32_t& tx, std::uint32_t& events) override {
        // Whatever the last reply held is dropped here, read or not. With the script used up, the
        // queue stays empty.
        pending.clear();
        if (!replies.empty()) {
            pending = replies.front();
            replies.pop_front();
        }
        rx = queuedOverride != 0 ? queuedOverride : static_cast<std::uint32_t>(pending.size());
        tx = events = 0;
        return queueStatus;
    }
    int Read(std::uint32_t, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& read) override {
        calls.push_back("read " + std::to_string(count));
        // `pending` is not consumed, so a second read before the next poll starts again at the
        // reply's first byte.
        read = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(pending.size()));
        std::memcpy(buffer, pending.data(), read);
        return readStatus;
    }
    int Write(std::uint32_t, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& wrote) override {
        written.append(reinterpret_cast<const char*>(bytes), count);
        sleepsBeforeWrite.push_back(sleeps.size());
        // The min stops the unsigned subtraction from wrapping: 3 bytes with `writeShortBy` 5
        // report 0 written.
        wrote = count - std::min(count, writeShortBy);
        return writeStatus;
    }
    // Counted, not slept: the pacing is pinned by the count of pauses.
    void Sleep(int milliseconds) override {
        sleeps.push_back(milliseconds);
        // Runs after the pause is recorded, so the hook can go by `sleeps.size()` to change the
        // script midway, for example to queue a reply.
        if (onSleep) onSleep(*this);
    }
    int Close(std::uint32_t) override {
        calls.push_back("close");
        ++closes;
        return 0;
    }
};
