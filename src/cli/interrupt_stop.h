// Ctrl+C in the command-line tool. During a device run it stops the link the
// way the window's stop button does: the exchange ends at its next loop test
// and sends nothing more. Once a command may write, Ctrl+C no longer ends the
// process: it is noted, a writing command that has changed nothing yet ends
// untouched, and one that has begun to write (or whose device has taken the
// image) finishes first, so no save and no stamp is ever cut off.
#pragma once

#include "device/ftdi_controller.h"

// From now until the process ends, Ctrl+C is noted instead of ending it.
void DeferInterrupts();

// True once Ctrl+C was pressed after DeferInterrupts.
bool Interrupted();

// Ends the command when Ctrl+C was pressed: for the last moment before a
// command changes anything.
void EndIfInterrupted();

// For as long as it lives, Ctrl+C stops `link`; a Ctrl+C that came before
// stops it at once.
class StopOnInterrupt {
public:
    explicit StopOnInterrupt(FTDI_Controller& link);
    ~StopOnInterrupt();
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;
};
