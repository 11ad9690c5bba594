#include "device/serial_cable_driver.h"

#include <QSerialPort>
#include <QSerialPortInfo>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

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

template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    const std::size_t len = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), len);
    std::memset(field + len, 0, N - len);
}

}  // namespace

SerialCableDriver::SerialCableDriver(std::string portPath) : portPath_(std::move(portPath)) {}

SerialCableDriver::~SerialCableDriver() = default;

int SerialCableDriver::CreateDeviceList(std::uint32_t& count) {
    if (!portPath_.empty()) {
        count = std::filesystem::exists(portPath_) ? 1 : 0;
        return 0;
    }
    count = static_cast<std::uint32_t>(FtdiPorts().size());
    return 0;
}

int SerialCableDriver::GetDeviceList(CableInfo* list, int capacity, std::uint32_t& count) {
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
    if (port_) return 1;
    latencyFile_.clear();
    bestEffort_ = false;
    if (!portPath_.empty()) {
        // The port named by path is the only entry of the list; its "serial
        // number" is the path, possibly cut to the field's width.
        std::error_code ec;
        const std::filesystem::path device = std::filesystem::weakly_canonical(portPath_, ec);
        const QSerialPortInfo info(QString::fromStdString(ec ? portPath_ : device.string()));
        if (IsFtdi(info)) latencyFile_ = LatencyFile(info);
        else bestEffort_ = true;
        port_ = std::make_unique<QSerialPort>(QString::fromStdString(portPath_));
    } else {
        for (const QSerialPortInfo& info : FtdiPorts()) {
            if (info.serialNumber().toStdString() != serial) continue;
            port_ = std::make_unique<QSerialPort>(info);
            latencyFile_ = LatencyFile(info);
            break;
        }
        if (!port_) return 1;
    }
    if (!port_->open(QIODevice::ReadWrite)) {
        port_.reset();
        return 1;
    }
    handle = kPortHandle;
    return 0;
}

int SerialCableDriver::SettingStatus(bool applied) const {
    return applied || bestEffort_ ? 0 : 1;
}

bool SerialCableDriver::IsOpen(std::uint32_t handle) const {
    return handle == kPortHandle && port_ && port_->isOpen();
}

int SerialCableDriver::SetBaudRate(std::uint32_t handle, std::uint32_t baud) {
    if (!IsOpen(handle)) return 1;
    return SettingStatus(port_->setBaudRate(static_cast<qint32>(baud)));
}

int SerialCableDriver::SetDataCharacteristics(std::uint32_t handle, std::uint8_t dataBits,
                                              std::uint8_t stopBits, std::uint8_t parity) {
    if (!IsOpen(handle)) return 1;
    if (dataBits < 5 || dataBits > 8 || stopBits > 2 || parity > 4) return 1;
    bool applied = port_->setDataBits(static_cast<QSerialPort::DataBits>(dataBits));
    applied &= port_->setStopBits(stopBits == 0 ? QSerialPort::OneStop : QSerialPort::TwoStop);
    static const QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                  QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                  QSerialPort::SpaceParity};
    applied &= port_->setParity(kParity[parity]);
    return SettingStatus(applied);
}

int SerialCableDriver::SetFlowControl(std::uint32_t handle, std::uint16_t flow, std::uint8_t,
                                      std::uint8_t) {
    if (!IsOpen(handle)) return 1;
    if (flow != 0) return 1;
    return SettingStatus(port_->setFlowControl(QSerialPort::NoFlowControl));
}

int SerialCableDriver::SetLatencyTimer(std::uint32_t handle, std::uint8_t milliseconds) {
    if (!IsOpen(handle)) return 1;
    // The sysfs file belongs to root unless a udev rule opens it; without it
    // the cable keeps its own latency.
    if (!latencyFile_.empty()) {
        std::ofstream file(latencyFile_);
        if (file) file << static_cast<int>(milliseconds) << '\n';
    }
    return 0;
}

int SerialCableDriver::GetQueueStatus(std::uint32_t handle, std::uint32_t& rxQueued,
                                      std::uint32_t& txQueued, std::uint32_t& events) {
    if (!IsOpen(handle)) return 1;
    // No event loop runs on the worker: pull what the system holds, without waiting.
    port_->waitForReadyRead(0);
    if (port_->error() == QSerialPort::ResourceError) return 1;
    rxQueued = static_cast<std::uint32_t>(port_->bytesAvailable());
    txQueued = static_cast<std::uint32_t>(port_->bytesToWrite());
    events = 0;
    return 0;
}

int SerialCableDriver::Read(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count,
                            std::uint32_t& read) {
    if (!IsOpen(handle)) return 1;
    const qint64 n = port_->read(reinterpret_cast<char*>(buffer), count);
    if (n < 0) return 1;
    read = static_cast<std::uint32_t>(n);
    return 0;
}

int SerialCableDriver::Write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count,
                             std::uint32_t& written) {
    written = 0;
    if (!IsOpen(handle)) return 1;
    const qint64 n = port_->write(reinterpret_cast<const char*>(bytes), count);
    if (n < 0) return 1;
    while (port_->bytesToWrite() > 0) {
        if (!port_->waitForBytesWritten(kWriteTimeoutMs)) return 1;
    }
    written = static_cast<std::uint32_t>(n);
    return 0;
}

int SerialCableDriver::Close(std::uint32_t handle) {
    if (handle != kPortHandle || !port_) return 1;
    port_->close();
    port_.reset();
    return 0;
}
