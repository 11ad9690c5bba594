/*
 * Carries one programming or reading run from start to end and turns the link's result codes into
 * an outcome. Both bodies clear the flags, open the link, run the exchange with Start and map its
 * result to a RunEnd. Programming builds its image before the link is opened, while reading checks
 * and decodes the staged bytes after the exchange. FailReason has meaning only while RunFailed is
 * set, since a new run does not clear it.
 */
#include "device/device_runs.h"

#include "device/checksums.h"
#include "device/device_image.h"
#include "device/device_texts.h"

namespace {

// The specified reason first; the driver's line on the port and the cause
// after it, when it has one.
std::string WithProblem(const char* reason, const CableDriver& driver) {
    const std::string problem = driver.Problem();
    return problem.empty() ? std::string(reason) : reason + std::string("\n") + problem;
}

// A template because the two outcome types share these field names but no base class. RunSucceeded
// needs no reset here: both bodies clear it before anything can fail.
template <typename Outcome>
void Fail(Outcome& outcome, RunEnd end, const std::string& reason) {
    outcome.RunFailed = true;
    outcome.FailReason = reason;
    outcome.End = end;
}

}  // namespace

// Meant for failed results only: a value without its own case, kOpenDone included, yields the
// driver failure text.
const char* OpenFailReason(int openResult) {
    switch (openResult) {
        case kOpenNoCable: return kReasonNoCable;
        case kOpenSeveralCables: return kReasonSeveralCables;
        default: return kReasonDriverFailure;
    }
}

void ExecuteProgramming(FTDI_Controller& link, const SettingsEntry_v20& card, std::mt19937& random,
                        ProgOutcome& outcome) {
    outcome.RunFailed = false;
    outcome.RunSucceeded = false;
    // Sized for the longer layout, so an image of either generation fits.
    std::uint8_t image[kImageLengthGen2];
    // NewProgID is filled before anything is sent, so it describes the device's contents only once
    // RunSucceeded is set.
    const int length = BuildDeviceImage(&card, image, &outcome.NewProgID, card.Version, random);
    if (length == 0) {
        // Without an image the exchange would send whatever the buffers hold.
        Fail(outcome, RunEnd::NoImage, kReasonUnknownVersion);
        return;
    }
    const int opened = link.Open(image, length);
    if (opened != kOpenDone) {
        Fail(outcome, RunEnd::OpenFailed, WithProblem(OpenFailReason(opened), link.Driver()));
        return;
    }
    switch (link.Start()) {
        case kExchangeDone:
            outcome.RunSucceeded = true;
            outcome.End = RunEnd::Done;
            break;
        case kExchangeCableError:
            Fail(outcome, RunEnd::CableError, WithProblem(kReasonCableError, link.Driver()));
            break;
        // An error or silence from the device is not a failed driver call, so this reason and the
        // next go out without the driver's Problem line.
        case kExchangeDeviceError: Fail(outcome, RunEnd::DeviceError, kReasonProgDeviceError); break;
        case kExchangeNoAnswer: Fail(outcome, RunEnd::NoAnswer, kReasonNoAnswer); break;
        // A stopped run leaves both flags false, and End alone tells how it finished.
        default: outcome.End = RunEnd::Stopped; break;
    }
}

void ExecuteReading(FTDI_ReadCtrl& link, ReadOutcome& outcome) {
    outcome.RunFailed = false;
    outcome.RunSucceeded = false;
    // Cleared up front so that a run that fails or is stopped leaves zeros, not the settings of
    // the device read before.
    outcome.ReadBack.fill(0);
    const int opened = link.Open(nullptr, 0);
    if (opened != kOpenDone) {
        Fail(outcome, RunEnd::OpenFailed, WithProblem(OpenFailReason(opened), link.Driver()));
        return;
    }
    switch (link.Start()) {
        case kExchangeDone: break;
        case kExchangeCableError:
            Fail(outcome, RunEnd::CableError, WithProblem(kReasonCableError, link.Driver()));
            return;
        case kExchangeDeviceError: Fail(outcome, RunEnd::DeviceError, kReasonReadDeviceError); return;
        case kExchangeNoAnswer: Fail(outcome, RunEnd::NoAnswer, kReasonNoAnswer); return;
        default: outcome.End = RunEnd::Stopped; return;
    }
    // Running the CRC over the data together with its stored CRC gives 0 for an intact image. It
    // comes first so that damaged bytes never reach ReadBack or ReadGeneration. An empty image
    // also gives 0 and passes this test, but ParseDeviceImage then turns it down for its length.
    if (Crc16(link.Staged, link.StagedLength) != 0 ||
        !ParseDeviceImage(link.Staged, link.StagedLength, outcome.ReadBack.data(), &outcome.ReadGeneration)) {
        Fail(outcome, RunEnd::BadData, kReasonBadData);
        return;
    }
    outcome.RunSucceeded = true;
    outcome.End = RunEnd::Done;
}
