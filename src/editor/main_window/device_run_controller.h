// The worker threads behind the window's programming and reading runs: at
// most one of each, each with a cable driver of its own. A stopped worker
// holds its cable until its thread has ended, so a new run of its kind waits
// for that.
#pragma once

#include <QObject>
#include <random>

#include "db/card/card.h"
#include "device/device_threads.h"

class QEventLoop;

class DeviceRunController : public QObject {
    Q_OBJECT
public:
    explicit DeviceRunController(QObject* parent);

    // Every run makes its cable driver with this; the default finds the one FTDI cable.
    void setDriverFactory(CableDriverFactory factory) { driverFactory_ = std::move(factory); }
    const CableDriverFactory& driverFactory() const { return driverFactory_; }

    // True while a worker of that kind still runs or holds its cable.
    bool ProgrammingWorkerAlive() const { return ProgThread != nullptr; }
    bool ReadingWorkerAlive() const { return ReadThread != nullptr; }
    const TProgThread* progThread() const { return ProgThread; }
    const TReadThread* readThread() const { return ReadThread; }

    // Starts a worker; `done` runs on this thread with its outcome. A
    // programming worker abandoned before its hand-over still reports through
    // `done` when its thread ends: a device that took the image is recorded.
    void StartProgramming(const SettingsEntry_v20& card, std::mt19937 random, TProgThread::Done done);
    void StartReading(TReadThread::Done done);
    // Ends the run at its next loop test; its worker ends soon after.
    void StopProgramming();
    void StopReading();

    // Stops both runs and waits for their workers without blocking a hand-over:
    // they skip it once abandoned, and one already under way is served here.
    void EndRuns();

private:
    void OnThreadFinished(DeviceRunThread* thread);

    CableDriverFactory driverFactory_;
    TProgThread* ProgThread = nullptr;
    TReadThread* ReadThread = nullptr;
    TProgThread::Done progDone_;
    QEventLoop* endRunsLoop_ = nullptr;
};
