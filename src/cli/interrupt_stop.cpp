#include "interrupt_stop.h"

#include <atomic>
#include <csignal>

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "Stop must be safe in a signal handler");

// A signal handler reaches the link only through a process-wide pointer.
std::atomic<FTDI_Controller*> interruptedLink{nullptr};
struct sigaction previousAction {};

void OnInterrupt(int) {
    if (FTDI_Controller* link = interruptedLink.load()) link->Stop();
}

}  // namespace

StopOnInterrupt::StopOnInterrupt(FTDI_Controller& link) {
    interruptedLink.store(&link);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousAction);
}

StopOnInterrupt::~StopOnInterrupt() {
    sigaction(SIGINT, &previousAction, nullptr);
    interruptedLink.store(nullptr);
}
