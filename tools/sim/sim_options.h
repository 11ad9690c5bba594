// Command line of uoo9kt-sim.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Ways the simulated device misbehaves. N counts frames from 1.
enum class SimFault {
    None,
    AnnounceError,  // "ERROR" in answer to "WRITE" and "READ"
    NeverReady,     // no answer to "WRITE" and "READ"
    TransferError,  // programming: "ERROR" instead of "NEXT" after frame N
    Silent,         // programming: no answer after frame N; reading: no frame after frame N
    WriteSilent,    // programming: no answer after frame N; reading as usual
    BadChecksum,    // reading: frame N carries a wrong checksum
    DamagedByte,    // reading: one image byte changed, every frame checksum right
    ShortImage,     // reading: a 300-byte image with a right CRC
    Oversize,       // reading: 32-byte frames without end
    GluedEnd,       // reading: the first end frame comes with one more byte
    HangUp,         // the line goes away after frame N (N = 0: on "WRITE" or "READ")
    ReadError,      // reading: "ERROR" instead of frame N
    Flood,          // reading: frames N, N+1 and N+2 in one piece (105 bytes)
    NextAfterEnd,   // programming: "NEXT" in answer to the first end frame
    NotKept,        // programming: "OK" to a whole image, which the device does not keep
};

struct SimOptions {
    bool pacing = true;
    bool oneByte = false;  // each byte written alone after its own wire time
    int splitAt = 0;       // replies longer than this go out in two parts; 0 = whole
    int splitGapMs = 16;   // between the two parts
    int frameSize = 32;    // image bytes per frame when reading
    bool readyNext = false;
    int readyGapMs = 100;  // between "READY" and the first "NEXT"
    SimFault fault = SimFault::None;
    int faultFrame = 1;
    std::optional<std::string> imageFile;
    // A sequence of devices, one after another on the cable: "blank" (an empty
    // card's image, new from the factory) or an image file each.
    std::vector<std::string> devices;
    int stayMs = 3000;    // a device of the sequence leaves this long after the program first spoke to it
    int awayMs = 1000;    // then nothing answers for this long, until the next comes
    int faultDevice = 0;  // the device of the sequence the fault is for, from 1; 0: every one
};

// What the command line asks for: a device with these options, or only the
// help or the version.
struct SimCommandLine {
    SimOptions options;
    bool help = false;
    bool version = false;
};

// Words the simulator does not understand; ends with exit status 2.
struct SimUsageError {
    std::string text;
};

// The words after the program name.
SimCommandLine ParseSimCommandLine(const std::vector<std::string>& words);

std::string SimUsage();
