// The bodies of the programming and reading runs, shared by the window's
// worker threads and the CLI. A run body runs on one thread; any other thread
// may end it early with the link's Stop, after which it sets neither outcome
// flag.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "db/card/card.h"
#include "device/ftdi_controller.h"

// How a run ended, for callers that act on more than the message: the
// programming line takes a port that does not open, or a device that does
// not answer, for a device not attached yet.
enum class RunEnd {
    Done,
    Stopped,
    NoImage,      // the card has no firmware generation
    OpenFailed,   // no cable, several, the driver or the port
    CableError,   // the cable failed during the exchange
    DeviceError,  // the device answered "ERROR" or fell silent
    BadData,      // the image read fails its CRC or length check
    NoAnswer,     // no answer to the link's RequestLimit requests
};

// What the completion step of a programming run reads.
struct ProgOutcome {
    bool RunSucceeded = false;
    bool RunFailed = false;
    std::string FailReason;
    std::uint16_t NewProgID = 0;  // CRC of the image sent
    RunEnd End = RunEnd::Done;
};

// What the completion step of a reading run reads. ReadGeneration keeps its
// value across runs and changes only on a successful decode.
struct ReadOutcome {
    bool RunSucceeded = false;
    bool RunFailed = false;
    std::string FailReason;
    std::array<std::uint8_t, kSettingsSize> ReadBack{};
    std::int32_t ReadGeneration = 2;
    RunEnd End = RunEnd::Done;
};

// Builds the image of `card` (generation by its Version, random bytes from
// `random`), opens the link with it and runs the write exchange.
void ExecuteProgramming(FTDI_Controller& link, const SettingsEntry_v20& card, std::mt19937& random,
                        ProgOutcome& outcome);

// Opens the link without data, runs the read exchange and checks and decodes
// the image received.
void ExecuteReading(FTDI_ReadCtrl& link, ReadOutcome& outcome);

// The failure reason of an Open result other than 0.
const char* OpenFailReason(int openResult);
