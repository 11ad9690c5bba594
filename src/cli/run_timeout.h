// --timeout: a device run that has not ended after so many seconds is
// stopped as Ctrl+C stops it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/ftdi_controller.h"

class RunTimeout {
public:
    // 0 seconds: no limit.
    RunTimeout(FTDI_Controller& link, int seconds);
    ~RunTimeout();
    RunTimeout(const RunTimeout&) = delete;
    RunTimeout& operator=(const RunTimeout&) = delete;

    bool Fired() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool runEnded_ = false;
    bool fired_ = false;
    std::thread thread_;
};
