// Ctrl+C in the command-line tool. During a device run it stops the link the
// way the window's stop button does: the exchange ends at its next loop test
// and sends nothing more. Once a command may write, Ctrl+C no longer ends the
// process: it is noted, a writing command that has changed nothing yet ends
// untouched, and one that has begun to write (or whose device has taken the
// image) finishes first and says so, so no save and no stamp is ever cut off.
#pragma once

#include "device/ftdi_controller.h"

// From now until the process ends, Ctrl+C is noted instead of ending it.
void DeferInterrupts();

// True once Ctrl+C was pressed after DeferInterrupts.
bool Interrupted();

// Ends the command when Ctrl+C was pressed, with nothing changed yet.
void EndIfInterrupted();

// The write of a command, from the last moment before it changes anything to
// its end: a Ctrl+C pressed before ends the command with nothing changed
// (exit status 1); one pressed during it lets the write and the command
// finish with the command's own exit status, and the command then says
// "прервано после записи", so an operator or a script knows the change was
// made.
class WriteUnderway {
public:
    // Throws the CommandFailure of EndIfInterrupted.
    WriteUnderway();
    // The write has happened already (the device took its image): nothing
    // ends the command unchanged any more.
    struct AlreadyWritten {};
    explicit WriteUnderway(AlreadyWritten);
    ~WriteUnderway();
    WriteUnderway(const WriteUnderway&) = delete;
    WriteUnderway& operator=(const WriteUnderway&) = delete;
};

// For as long as it lives, Ctrl+C stops `link`; a Ctrl+C that came before
// stops it at once.
class StopOnInterrupt {
public:
    explicit StopOnInterrupt(FTDI_Controller& link);
    ~StopOnInterrupt();
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;
};
