/*
 * A watchdog thread waits until the run ends or the limit passes; on the limit it stops the link.
 */
#include "run_timeout.h"

#include <chrono>

RunTimeout::RunTimeout(FTDI_Controller& link, int seconds) {
    if (seconds <= 0) return;
    thread_ = std::thread([this, &link, seconds] {
        std::unique_lock lock(mutex_);
        // The predicate catches an end set before the wait and ignores spurious wakes.
        if (ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return runEnded_; })) return;
        fired_ = true;
        link.Stop();
    });
}

RunTimeout::~RunTimeout() {
    {
        std::lock_guard lock(mutex_);
        runEnded_ = true;
    }
    ended_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool RunTimeout::Fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
}
