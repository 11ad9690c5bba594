// Ctrl+C during a device run stops the link the way the window's stop button
// does: the exchange ends at its next loop test and sends nothing more.
#pragma once

#include "device/ftdi_controller.h"

class StopOnInterrupt {
public:
    explicit StopOnInterrupt(FTDI_Controller& link);
    ~StopOnInterrupt();
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;
};
