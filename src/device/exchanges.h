// The two conversations with the device. Both give 0 done, 1 cable error,
// 2 stopped (the link's Running flag cleared), 3 device error, bad data or
// time-out, 4 no answer to the link's RequestLimit requests, and test Running
// at every loop.
#pragma once

class FTDI_Controller;

// Announces with "WRITE" until "READY"/"READYNEXT", then sends the image in
// TxBuffer (StagedLength bytes) in frames of 32 bytes, each after "NEXT",
// then the end frame, until "OK".
int WriteExchange(FTDI_Controller& link);

// Requests with "READ" until "READY", then asks for frames with "NEXT" and
// gathers their data in Staged until the end frame; StagedLength holds the
// total when it gives 0. A bad frame, too much data or a silence ends it with
// "ERROR" to the device (a silence only while the link's ErrorAfterSilence is
// set).
int ReadExchange(FTDI_Controller& link);
