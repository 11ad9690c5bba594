/*
 * Starts the programming and reading workers and holds a pointer to the live one of each kind. The
 * pointer is set at the start and cleared by OnThreadFinished, and EndRuns waits until both are
 * null.
 */
#include "editor/main_window/device_run_controller.h"

#include <QEventLoop>

#include "device/serial_cable_driver.h"

DeviceRunController::DeviceRunController(QObject* parent)
    : QObject(parent), driverFactory_([] { return std::make_unique<SerialCableDriver>(); }) {}

// Must not be called while ProgrammingWorkerAlive: it would overwrite the pointer and the callback
// that the running worker still needs.
void DeviceRunController::StartProgramming(const SettingsEntry_v20& card, std::mt19937 random, TProgThread::Done done) {
    progDone_ = std::move(done);
    ProgThread = new TProgThread(driverFactory_(), card, random, this,
                                 [this](const ProgOutcome& outcome) { progDone_(outcome); });
    DeviceRunThread* thread = ProgThread;
    connect(thread, &QThread::finished, this, [this, thread] { OnThreadFinished(thread); });
    thread->start();
}

void DeviceRunController::StartReading(TReadThread::Done done) {
    ReadThread = new TReadThread(driverFactory_(), this, std::move(done));
    DeviceRunThread* thread = ReadThread;
    connect(thread, &QThread::finished, this, [this, thread] { OnThreadFinished(thread); });
    thread->start();
}

void DeviceRunController::StopProgramming() {
    if (ProgThread != nullptr) ProgThread->Stop();
}

void DeviceRunController::StopReading() {
    if (ReadThread != nullptr) ReadThread->Stop();
}

void DeviceRunController::OnThreadFinished(DeviceRunThread* thread) {
    // Cleared before the callback below, which therefore finds the worker gone.
    if (thread == ProgThread) ProgThread = nullptr;
    if (thread == ReadThread) ReadThread = nullptr;
    if (auto* prog = qobject_cast<TProgThread*>(thread); prog != nullptr && !prog->HandedOver())
        progDone_(prog->Outcome());
    // The thread has left its body; this returns at once.
    thread->wait();
    // Deleted later because this runs in answer to the thread's own signal.
    thread->deleteLater();
    if (endRunsLoop_ != nullptr) endRunsLoop_->quit();
}

void DeviceRunController::EndRuns() {
    for (DeviceRunThread* thread : std::initializer_list<DeviceRunThread*>{ProgThread, ReadThread}) {
        if (thread == nullptr) continue;
        thread->Abandon();
        thread->Stop();
    }
    // One finished worker quits the loop; if the other still runs, the test fails again and a new
    // loop waits for it.
    while (ProgThread != nullptr || ReadThread != nullptr) {
        QEventLoop loop;
        endRunsLoop_ = &loop;
        loop.exec();
        endRunsLoop_ = nullptr;
    }
}
