/*
 * Wraps another driver, forwards each call with its arguments and status unchanged, and writes to
 * a shared trace around it. Calls that set something up go through Result, which logs the status
 * and then asks the inner driver for its note. The frequent calls, polls, reads and writes, are
 * logged more sparingly, so the trace stays readable.
 */
#include "device/tracing_cable_driver.h"

TracingCableDriver::TracingCableDriver(std::unique_ptr<CableDriver> inner, std::shared_ptr<SerialTrace> trace)
    : inner_(std::move(inner)), trace_(std::move(trace)) {}

// Must run after the inner call and before another one, because the inner driver may replace its
// note on the next call.
int TracingCableDriver::Result(const std::string& what, int status) {
    trace_->Event("=", what + ": status " + std::to_string(status));
    const std::string problem = inner_->Problem();
    if (!problem.empty()) trace_->Event("!", problem);
    return status;
}

int TracingCableDriver::CreateDeviceList(std::uint32_t& count) {
    // Kept as a separate step because the text below needs the count this call fills in.
    const int status = inner_->CreateDeviceList(count);
    return Result("cables " + std::to_string(count), status);
}

int TracingCableDriver::GetDeviceList(CableInfo* list, int capacity, std::uint32_t& count) {
    const int status = inner_->GetDeviceList(list, capacity, count);
    std::string what = "list";
    // Bounded by both numbers, since a driver may report more cables than the list has room for.
    for (int i = 0; i < capacity && i < static_cast<int>(count); ++i) {
        what += std::string(" ") + list[i].SerialNumber + " (" + list[i].Location + ")";
    }
    return Result(what, status);
}

int TracingCableDriver::OpenBySerial(const char* serial, std::uint32_t& handle) {
    // The inner call is an argument, so it has finished before Result starts and asks for the
    // note.
    return Result(std::string("open ") + serial, inner_->OpenBySerial(serial, handle));
}

int TracingCableDriver::SetBaudRate(std::uint32_t handle, std::uint32_t baud) {
    return Result("baud " + std::to_string(baud), inner_->SetBaudRate(handle, baud));
}

int TracingCableDriver::SetDataCharacteristics(std::uint32_t handle, std::uint8_t dataBits, std::uint8_t stopBits,
                                               std::uint8_t parity) {
    return Result("data bits " + std::to_string(dataBits) + ", stop " + std::to_string(stopBits) + ", parity " +
                      std::to_string(parity),
                  inner_->SetDataCharacteristics(handle, dataBits, stopBits, parity));
}

int TracingCableDriver::SetFlowControl(std::uint32_t handle, std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) {
    return Result("flow control " + std::to_string(flow), inner_->SetFlowControl(handle, flow, xon, xoff));
}

int TracingCableDriver::SetLatencyTimer(std::uint32_t handle, std::uint8_t milliseconds) {
    return Result("latency timer " + std::to_string(milliseconds) + " ms",
                  inner_->SetLatencyTimer(handle, milliseconds));
}

int TracingCableDriver::GetQueueStatus(std::uint32_t handle, std::uint32_t& rxQueued, std::uint32_t& txQueued,
                                       std::uint32_t& events) {
    const int status = inner_->GetQueueStatus(handle, rxQueued, txQueued, events);
    // Polls are many: only a failed one, or a new count of bytes too many for
    // any read to take, is worth a line.
    if (status != 0) return Result("queue status", status);
    // The same count is noted once: polls giving 120, 120, 130 write two lines. The bound of 100
    // matches kPollCapacity in the protocol header and must follow it.
    if (rxQueued >= 100 && rxQueued != floodNoted_) {
        trace_->Event("!", std::to_string(rxQueued) + " bytes queued");
    }
    // Falling below 100 resets the memory, so a later return to 120 is noted again.
    floodNoted_ = rxQueued >= 100 ? rxQueued : 0;
    return status;
}

int TracingCableDriver::Read(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& read) {
    const int status = inner_->Read(handle, buffer, count, read);
    if (status != 0) return Result("read", status);
    // An empty read leaves no line, as it would only repeat that nothing came.
    if (read > 0) trace_->Bytes("<", buffer, read);
    return status;
}

int TracingCableDriver::Write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count,
                              std::uint32_t& written) {
    // Logged before the call, so the trace shows what was being sent even if the write fails or
    // hangs.
    trace_->Bytes(">", bytes, count);
    const int status = inner_->Write(handle, bytes, count, written);
    // A complete write adds no status line; a short one is logged even when its status is 0.
    if (status != 0 || written != count) {
        return Result("write " + std::to_string(written) + " of " + std::to_string(count), status);
    }
    return status;
}

int TracingCableDriver::Close(std::uint32_t handle) { return Result("close", inner_->Close(handle)); }
