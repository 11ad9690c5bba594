/*
 * Turns SIGINT into a flag, plus a Stop call on whichever link is registered at that moment.
 * DeferInterrupts installs the handler, StopOnInterrupt registers and clears the link, and
 * EndIfInterrupted and WriteUnderway consult the flag around a change.
 */
#include "interrupt_stop.h"

#include <atomic>
#include <csignal>
#include <iostream>

#include "cli_database.h"

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the flag must be safe in a signal handler");
static_assert(std::atomic<FTDI_Controller*>::is_always_lock_free, "the link must be safe in a signal handler");

// A signal handler reaches the command only through process-wide atomics.
std::atomic<bool> interrupted{false};
std::atomic<FTDI_Controller*> interruptedLink{nullptr};

void OnInterrupt(int) {
    interrupted.store(true);
    if (FTDI_Controller* link = interruptedLink.load()) link->Stop();
}

}  // namespace

void DeferInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes a blocking read or write that the signal broke into, instead of failing
    // it with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() { return interrupted.load(); }

void EndIfInterrupted() {
    if (Interrupted()) throw CommandFailure{"Прервано (Ctrl+C); ничего не изменено."};
}

WriteUnderway::WriteUnderway() { EndIfInterrupted(); }

WriteUnderway::WriteUnderway(AlreadyWritten) {}

WriteUnderway::~WriteUnderway() {
    if (Interrupted()) std::cerr << "Ctrl+C: прервано после записи." << std::endl;
}

StopOnInterrupt::StopOnInterrupt(FTDI_Controller& link) {
    DeferInterrupts();
    interruptedLink.store(&link);
    // The link is stored before the flag is tested, so a signal landing between the two is caught
    // by the handler, by this test, or by both.
    if (interrupted.load()) link.Stop();
}

StopOnInterrupt::~StopOnInterrupt() { interruptedLink.store(nullptr); }
