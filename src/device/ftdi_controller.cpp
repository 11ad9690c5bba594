/*
 * Takes a cable link through opening, one exchange and closing. Open configures the port and puts
 * an image, if there is one, in Staged; Start then calls the virtual RunExchange, which either
 * sends a copy of Staged or fills Staged from the device. A nonzero Handle means the port is open,
 * and both Start and the destructor rely on that.
 */
#include "device/ftdi_controller.h"

#include <cstring>

#include "device/exchanges.h"

FTDI_Controller::FTDI_Controller(CableDriver& driver) : driver_(driver) {
    std::memset(DeviceList, 0, sizeof DeviceList);
    std::memset(TxBuffer, 0, sizeof TxBuffer);
    std::memset(RxBuffer, 0, sizeof RxBuffer);
    std::memset(Staged, 0, sizeof Staged);
}

FTDI_Controller::~FTDI_Controller() {
    if (Handle != 0) driver_.Close(Handle);
}

int FTDI_Controller::Open(const std::uint8_t* data, int length) {
    std::uint32_t count = 0;
    // A failed enumeration gives the same result as an empty list.
    if (driver_.CreateDeviceList(count) != 0 || count == 0) return kOpenNoCable;
    if (count != 1) return kOpenSeveralCables;
    if (driver_.GetDeviceList(DeviceList, kCableInfoSlots, count) != 0) return kOpenDriverFailure;
    // Guarantees a terminated string for OpenBySerial even if the driver filled the whole field.
    DeviceList[0].SerialNumber[sizeof DeviceList[0].SerialNumber - 1] = '\0';
    std::uint32_t handle = 0;
    if (driver_.OpenBySerial(DeviceList[0].SerialNumber, handle) != 0) return kOpenDriverFailure;
    Handle = handle;
    // All four settings are applied even when an earlier one fails.
    int status = driver_.SetBaudRate(Handle, 19200);
    // OR keeps a nonzero status from any step: 0, 2, 0, 0 gives 2, and the port is closed again
    // below.
    status |= driver_.SetDataCharacteristics(Handle, 8, 0, 0);
    status |= driver_.SetFlowControl(Handle, 0, 0, 0);
    status |= driver_.SetLatencyTimer(Handle, 100);
    if (status != 0) {
        driver_.Close(Handle);
        // Zeroed so that the destructor does not close the port a second time and Start refuses to
        // run.
        Handle = 0;
        return kOpenDriverFailure;
    }
    if (data != nullptr && length > 0 && length < kLinkBufferSize) {
        std::memcpy(Staged, data, static_cast<std::size_t>(length));
        StagedLength = length;
    }
    return kOpenDone;
}

int FTDI_Controller::Start() {
    if (Handle == 0) return kExchangeCableError;
    // A Stop that came before the exchange began still ends it: the request is
    // read after Running is set, and Stop sets the request before clearing it.
    Running.store(true);
    if (StopRequested.load()) Running.store(false);
    return RunExchange();
}

void FTDI_Controller::Stop() {
    StopRequested.store(true);
    Running.store(false);
}

int FTDI_Controller::PollRead(std::uint32_t handle, std::uint8_t* buffer, int capacity, int& count) {
    std::memset(buffer, 0, static_cast<std::size_t>(capacity));
    std::uint32_t rxQueued = 0, txQueued = 0, events = 0;
    int status = driver_.GetQueueStatus(handle, rxQueued, txQueued, events);
    // Staying below `capacity` leaves at least one zero after the data, which lets the exchanges
    // compare the buffer as a terminated word. Five queued bytes, for example, are followed by a
    // zero in buffer[5].
    if (status == 0 && rxQueued > 0 && rxQueued < static_cast<std::uint32_t>(capacity)) {
        std::uint32_t read = 0;
        status = driver_.Read(handle, buffer, rxQueued, read);
    }
    count = static_cast<int>(rxQueued);
    return status;
}

int FTDI_Controller::RunExchange() {
    // Open stages only lengths below kLinkBufferSize, so the copy fits; with nothing staged it
    // copies 0 bytes.
    std::memcpy(TxBuffer, Staged, static_cast<std::size_t>(StagedLength));
    return WriteExchange(*this);
}

int FTDI_ReadCtrl::RunExchange() { return ReadExchange(*this); }
