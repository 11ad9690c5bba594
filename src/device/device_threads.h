// The worker threads of the programming and reading runs. Each owns its cable
// driver and link, runs the run body, closes the cable on its own thread and
// then hands its outcome to the receiver's thread, waiting until the
// completion step has run. An abandoned worker skips the hand-over, so the
// receiver's thread may wait for it without a deadlock.
#pragma once

#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <random>

#include "db/card/card.h"
#include "device/cable_driver.h"
#include "device/device_runs.h"

using CableDriverFactory = std::function<std::unique_ptr<CableDriver>()>;

class DeviceRunThread : public QThread {
    Q_OBJECT
public:
    // Thread-safe: ends the exchange at its next loop test, also when it has
    // not begun yet, and asks the thread to end.
    void Stop();
    // From the receiver's thread: the completion step will not be handed over.
    void Abandon() { abandoned_.store(true); }
    // True once the completion step has run on the receiver's thread.
    bool HandedOver() const { return handedOver_.load(); }

protected:
    DeviceRunThread(std::unique_ptr<CableDriver> driver, QObject* receiver);
    // Runs `body` on `link` with the link reachable by Stop, then closes the
    // cable and frees the driver on this thread.
    void RunOn(FTDI_Controller& link, const std::function<void()>& body);
    void HandOver(const std::function<void()>& step);

    std::unique_ptr<CableDriver> driver_;

private:
    QObject* receiver_;
    std::mutex linkGuard_;
    FTDI_Controller* link_ = nullptr;
    bool stopRequested_ = false;
    std::atomic<bool> abandoned_{false};
    std::atomic<bool> handedOver_{false};
};

class TProgThread : public DeviceRunThread {
    Q_OBJECT
public:
    using Done = std::function<void(const ProgOutcome&)>;
    // `card` is copied: the worker never reads the card table.
    TProgThread(std::unique_ptr<CableDriver> driver, const SettingsEntry_v20& card, std::mt19937 random,
                QObject* receiver, Done done);
    // Safe to read once the thread has finished.
    const ProgOutcome& Outcome() const { return outcome_; }

protected:
    void run() override;

private:
    SettingsEntry_v20 card_;
    std::mt19937 random_;
    Done done_;
    ProgOutcome outcome_;
};

class TReadThread : public DeviceRunThread {
    Q_OBJECT
public:
    using Done = std::function<void(const ReadOutcome&)>;
    TReadThread(std::unique_ptr<CableDriver> driver, QObject* receiver, Done done);
    const ReadOutcome& Outcome() const { return outcome_; }

protected:
    void run() override;

private:
    Done done_;
    ReadOutcome outcome_;
};
