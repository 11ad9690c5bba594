/*
 * Drives one serial port through QSerialPort for opening and line settings, and through its raw
 * descriptor for the traffic itself. A caller lists the cables, opens one, applies the settings,
 * then alternates Write, GetQueueStatus and Read until Close. Only GetQueueStatus takes bytes off
 * the line; it feeds them to replies_, from which Read serves. Methods give 0 for success and 1
 * for failure, and leave a text for the operator in problem_, which may also be set when the
 * status is 0.
 */
#include "device/serial_cable_driver.h"

#include <QSerialPort>
#include <QSerialPortInfo>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "device/port_problem.h"

namespace {

// One object holds at most one port, so a fixed handle is enough; IsOpen and Close refuse other
// values.
constexpr std::uint32_t kPortHandle = 1;
constexpr int kWriteTimeoutMs = 2000;

bool IsFtdi(const QSerialPortInfo& info) {
    return info.hasVendorIdentifier() && info.vendorIdentifier() == kFtdiVendorId;
}

QList<QSerialPortInfo> FtdiPorts() {
    QList<QSerialPortInfo> cables;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (IsFtdi(info)) cables.append(info);
    }
    return cables;
}

std::string LatencyFile(const QSerialPortInfo& info) {
    return "/sys/class/tty/" + info.portName().toStdString() + "/device/latency_timer";
}

// Cuts the text to N - 1 bytes and zeroes the rest, so the field ends in a zero byte whatever the
// length of the text.
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    const std::size_t len = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), len);
    std::memset(field + len, 0, N - len);
}

}  // namespace

SerialCableDriver::SerialCableDriver(std::string portPath) : portPath_(std::move(portPath)) {}

// Defined here because the header only declares QSerialPort, and unique_ptr needs the complete
// type to delete it.
SerialCableDriver::~SerialCableDriver() = default;

// Finding no cable, or several, is still status 0: the caller must look at count. With several,
// problem_ lists them by serial number and path; location_ changes only when the choice is clear.
int SerialCableDriver::CreateDeviceList(std::uint32_t& count) {
    problem_.clear();
    if (!portPath_.empty()) {
        location_ = portPath_;
        count = std::filesystem::exists(portPath_) ? 1 : 0;
        if (count == 0) problem_ = PortProblemText(portPath_, {PortProblem::Missing, ENOENT});
        return 0;
    }
    const QList<QSerialPortInfo> cables = FtdiPorts();
    count = static_cast<std::uint32_t>(cables.size());
    if (cables.size() == 1) location_ = cables.front().systemLocation().toStdString();
    if (cables.size() > 1) {
        std::vector<std::pair<std::string, std::string>> listed;
        for (const QSerialPortInfo& cable : cables) {
            listed.emplace_back(cable.serialNumber().toStdString(), cable.systemLocation().toStdString());
        }
        problem_ = SeveralCablesText(listed);
    }
    return 0;
}

// Here count is the number of cables found, which may exceed capacity, while only the first
// capacity entries are filled. With a port path given, the list needs room for one entry, and the
// path stands in for the serial number without a check that it exists.
int SerialCableDriver::GetDeviceList(CableInfo* list, int capacity, std::uint32_t& count) {
    problem_.clear();
    std::memset(list, 0, sizeof(CableInfo) * static_cast<std::size_t>(capacity));
    if (!portPath_.empty()) {
        CopyText(list[0].SerialNumber, portPath_);
        CopyText(list[0].Location, portPath_);
        count = 1;
        return 0;
    }
    const QList<QSerialPortInfo> cables = FtdiPorts();
    count = static_cast<std::uint32_t>(cables.size());
    for (int i = 0; i < std::min<int>(capacity, static_cast<int>(cables.size())); ++i) {
        CopyText(list[i].SerialNumber, cables[i].serialNumber().toStdString());
        CopyText(list[i].Location, cables[i].systemLocation().toStdString());
    }
    return 0;
}

int SerialCableDriver::OpenBySerial(const char* serial, std::uint32_t& handle) {
    problem_.clear();
    // A second open is refused until Close has released the port.
    if (port_) return 1;
    latencyFile_.clear();
    bestEffort_ = false;
    if (!portPath_.empty()) {
        // The port named by path is the only entry of the list; its "serial
        // number" is the path, possibly cut to the field's width.
        std::error_code ec;
        // Links are resolved first, so that the lookup goes by the device itself; if that fails,
        // the path is used as given. The port is still opened by the path the operator named.
        const std::filesystem::path device = std::filesystem::weakly_canonical(portPath_, ec);
        const QSerialPortInfo info(QString::fromStdString(ec ? portPath_ : device.string()));
        if (IsFtdi(info))
            latencyFile_ = LatencyFile(info);
        else
            bestEffort_ = true;
        location_ = portPath_;
        port_ = std::make_unique<QSerialPort>(QString::fromStdString(portPath_));
    } else {
        // The ports are enumerated afresh, so a cable unplugged since it was listed ends in the
        // message below.
        for (const QSerialPortInfo& info : FtdiPorts()) {
            if (info.serialNumber().toStdString() != serial) continue;
            port_ = std::make_unique<QSerialPort>(info);
            latencyFile_ = LatencyFile(info);
            location_ = info.systemLocation().toStdString();
            break;
        }
        if (!port_) {
            problem_ = std::string("Кабель с серийным номером ") + serial + " отключён.";
            return 1;
        }
    }
    if (!port_->open(QIODevice::ReadWrite)) {
        // The error text and code must be read before reset() destroys the port. The reset also
        // leaves port_ empty, so a later open can be tried.
        const std::string qtError = port_->errorString().toStdString();
        const bool lockRefused = port_->error() == QSerialPort::PermissionError;
        port_.reset();
        PortDiagnosis diagnosis = DiagnosePort(location_);
        // A port we may open but whose lock file another serial program holds.
        if (diagnosis.problem == PortProblem::None && lockRefused) diagnosis.problem = PortProblem::Busy;
        // A diagnosed cause gets its own text; Qt's error string is used only when the diagnosis
        // found nothing.
        problem_ = diagnosis.problem == PortProblem::None ? "Порт " + location_ + ": " + qtError
                                                          : PortProblemText(location_, diagnosis);
        return 1;
    }
    // No event loop runs on the worker, so the port's own buffering never
    // reads; the link polls the descriptor itself and sees a hang-up at once.
    fd_ = static_cast<int>(port_->handle());
    // A fresh assembler drops bytes left from an earlier session, which would otherwise be read as
    // the start of the first reply.
    replies_ = ReplyAssembler();
    handle = kPortHandle;
    return 0;
}

// Turns a refused setting into success on a best-effort port. Callers check the handle and the
// argument ranges before this, so those errors still fail there.
int SerialCableDriver::SettingStatus(bool applied) const { return applied || bestEffort_ ? 0 : 1; }

bool SerialCableDriver::IsOpen(std::uint32_t handle) const { return handle == kPortHandle && port_ && fd_ >= 0; }

int SerialCableDriver::SetBaudRate(std::uint32_t handle, std::uint32_t baud) {
    problem_.clear();
    if (!IsOpen(handle)) return 1;
    return SettingStatus(port_->setBaudRate(static_cast<qint32>(baud)));
}

int SerialCableDriver::SetDataCharacteristics(std::uint32_t handle, std::uint8_t dataBits, std::uint8_t stopBits,
                                              std::uint8_t parity) {
    problem_.clear();
    if (!IsOpen(handle)) return 1;
    // This check also guards the kParity index below, which has entries 0 to 4.
    if (dataBits < 5 || dataBits > 8 || stopBits > 2 || parity > 4) return 1;
    bool applied = port_->setDataBits(static_cast<QSerialPort::DataBits>(dataBits));
    // The &= does not short-circuit, so the remaining settings are still tried after one is
    // refused. Stop bits 0 means one; the other values let through mean two.
    applied &= port_->setStopBits(stopBits == 0 ? QSerialPort::OneStop : QSerialPort::TwoStop);
    static const QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                  QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                  QSerialPort::SpaceParity};
    applied &= port_->setParity(kParity[parity]);
    return SettingStatus(applied);
}

int SerialCableDriver::SetFlowControl(std::uint32_t handle, std::uint16_t flow, std::uint8_t, std::uint8_t) {
    problem_.clear();
    if (!IsOpen(handle)) return 1;
    // Only "no flow control" is supported; other values fail even on a best-effort port.
    if (flow != 0) return 1;
    return SettingStatus(port_->setFlowControl(QSerialPort::NoFlowControl));
}

// On an open port this gives 0 even when the timer could not be set: the failure is only a note in
// problem_.
int SerialCableDriver::SetLatencyTimer(std::uint32_t handle, std::uint8_t milliseconds) {
    problem_.clear();
    if (!IsOpen(handle)) return 1;
    // The sysfs file belongs to root unless a udev rule opens it; without it
    // the cable keeps its own latency and the reply assembler makes up for it.
    if (!latencyFile_.empty()) {
        std::ofstream file(latencyFile_);
        if (file) file << static_cast<int>(milliseconds) << '\n';
        // The stream buffers the number, so a refusal by the driver may show only when close()
        // flushes it; the state is therefore tested afterwards.
        file.close();
        if (!file) problem_ = "Таймер задержки кабеля не записан: " + latencyFile_;
    } else {
        problem_ = "Таймер задержки не задаётся: " + location_ + " не кабель FTDI.";
    }
    return 0;
}

// Records the loss and gives the failing status for the caller to return. The port object and
// descriptor stay until Close.
int SerialCableDriver::HungUp() {
    problem_ = "Порт " + location_ + " закрыт: кабель отключён.";
    return 1;
}

// Does not clear problem_, so a note from an earlier call survives successful polls.
int SerialCableDriver::GetQueueStatus(std::uint32_t handle, std::uint32_t& rxQueued, std::uint32_t& txQueued,
                                      std::uint32_t& events) {
    if (!IsOpen(handle)) return 1;
    // A zero timeout makes this a check, not a wait. If a signal interrupts it, revents stays 0
    // and the call goes on to report what is already held.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0 && errno != EINTR) return HungUp();
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return HungUp();
    if (p.revents & POLLIN) {
        // One poll takes at most 4096 bytes; more stay in the system's queue for the next poll.
        std::uint8_t bytes[4096];
        const ssize_t n = ::read(fd_, bytes, sizeof bytes);
        // Readable but nothing to read is the end of the file: the port is gone.
        if (n == 0) return HungUp();
        if (n < 0 && errno != EAGAIN && errno != EINTR) return HungUp();
        if (n > 0) replies_.Add(bytes, static_cast<std::size_t>(n), ReplyAssembler::Clock::now());
    }
    // Asked even when nothing arrived, because the passing of quiet time alone can release a held
    // fragment. Until then an unfinished reply counts as 0 bytes queued.
    rxQueued = static_cast<std::uint32_t>(replies_.Ready(ReplyAssembler::Clock::now()));
    txQueued = 0;
    events = 0;
    return 0;
}

void SerialCableDriver::Sleep(int milliseconds) {
    // With no port open there is no descriptor to watch, so the base class does the waiting.
    if (fd_ < 0) {
        CableDriver::Sleep(milliseconds);
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Recomputed on every round, so an interrupted wait resumes with what is left. Rounding up
        // keeps the pause from ending early: 0.4 ms left waits 1 ms, where truncation would give 0
        // and return.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        // No events asked for: only a hang-up or an error ends the wait early.
        pollfd p{fd_, 0, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready > 0 || (ready < 0 && errno != EINTR)) return;
    }
}

// Takes only bytes already assembled and never touches the line, so without a preceding
// GetQueueStatus it may give 0 bytes with status 0.
int SerialCableDriver::Read(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& read) {
    if (!IsOpen(handle)) return 1;
    read = static_cast<std::uint32_t>(replies_.Take(buffer, count, ReplyAssembler::Clock::now()));
    return 0;
}

// The descriptor may accept only part of the data, so the loop continues from written, which also
// tells how far a failed write got.
int SerialCableDriver::Write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count,
                             std::uint32_t& written) {
    written = 0;
    if (!IsOpen(handle)) return 1;
    int waitedMs = 0;
    while (written < count) {
        const ssize_t n = ::write(fd_, bytes + written, count - written);
        if (n > 0) {
            written += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return HungUp();
        // The limit covers the whole call, since progress does not reset waitedMs. Each round
        // counts as 10 ms, so 200 rounds without room use up the 2000.
        if (waitedMs >= kWriteTimeoutMs) {
            problem_ = "Порт " + location_ + " не принимает данные.";
            return 1;
        }
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 10);
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return HungUp();
        waitedMs += 10;
    }
    return 0;
}

int SerialCableDriver::Close(std::uint32_t handle) {
    if (handle != kPortHandle || !port_) return 1;
    port_->close();
    port_.reset();
    // The descriptor belonged to QSerialPort, which has closed it; -1 keeps IsOpen and Sleep from
    // using a number the system may give to another file.
    fd_ = -1;
    return 0;
}
