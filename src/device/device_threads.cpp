/*
 * Runs one programming or reading exchange on a worker thread and delivers its outcome to the
 * receiver's thread. The link lives in an inner scope of run, so it is destroyed while the driver
 * it refers to still exists; only then is the driver freed and the outcome handed over. Stop
 * reaches the link through a pointer guarded by the mutex.
 */
#include "device/device_threads.h"

#include <QMetaObject>

DeviceRunThread::DeviceRunThread(std::unique_ptr<CableDriver> driver, QObject* receiver)
    : driver_(std::move(driver)), receiver_(receiver) {}

void DeviceRunThread::Stop() {
    {
        std::lock_guard<std::mutex> lock(linkGuard_);
        stopRequested_ = true;
        // With no link registered yet, the flag alone carries the request, and RunOn passes it on
        // when the link appears.
        if (link_ != nullptr) link_->Stop();
    }
    requestInterruption();
}

void DeviceRunThread::RunOn(FTDI_Controller& link, const std::function<void()>& body) {
    {
        std::lock_guard<std::mutex> lock(linkGuard_);
        link_ = &link;
        if (stopRequested_) link.Stop();
    }
    body();
    // Cleared under the lock before the link's scope ends, so a later Stop cannot touch a
    // destroyed link.
    std::lock_guard<std::mutex> lock(linkGuard_);
    link_ = nullptr;
}

void DeviceRunThread::HandOver(const std::function<void()>& step) {
    if (abandoned_.load()) return;
    // The lambda may hold `step` by reference because the blocking call keeps this frame alive
    // until it has run.
    QMetaObject::invokeMethod(
        receiver_,
        [this, &step] {
            step();
            handedOver_.store(true);
        },
        Qt::BlockingQueuedConnection);
}

TProgThread::TProgThread(std::unique_ptr<CableDriver> driver, const SettingsEntry_v20& card, std::mt19937 random,
                         QObject* receiver, Done done)
    : DeviceRunThread(std::move(driver), receiver), card_(card), random_(random), done_(std::move(done)) {}

void TProgThread::run() {
    {
        FTDI_Controller link(*driver_);
        RunOn(link, [&] { ExecuteProgramming(link, card_, random_, outcome_); });
    }
    // The port belongs to this thread: it is closed and freed here.
    driver_.reset();
    HandOver([this] { done_(outcome_); });
}

TReadThread::TReadThread(std::unique_ptr<CableDriver> driver, QObject* receiver, Done done)
    : DeviceRunThread(std::move(driver), receiver), done_(std::move(done)) {}

void TReadThread::run() {
    {
        FTDI_ReadCtrl link(*driver_);
        RunOn(link, [&] { ExecuteReading(link, outcome_); });
    }
    driver_.reset();
    HandOver([this] { done_(outcome_); });
}
