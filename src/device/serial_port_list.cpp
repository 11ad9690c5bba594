/*
 * Takes a snapshot of the system's serial ports and picks from such a snapshot the port to use.
 * PortToUse works only on the list it is given, so its choice is as fresh as the last
 * ListSerialPorts call.
 */
#include "device/serial_port_list.h"

#include <QSerialPortInfo>
#include <algorithm>

#include "device/serial_cable_driver.h"

std::vector<SerialPortEntry> ListSerialPorts() {
    std::vector<SerialPortEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortEntry entry;
        entry.path = info.systemLocation().toStdString();
        entry.description = info.description().toStdString();
        entry.hasIds = info.hasVendorIdentifier() && info.hasProductIdentifier();
        entry.vendorId = info.vendorIdentifier();
        entry.productId = info.productIdentifier();
        entry.serialNumber = info.serialNumber().toStdString();
        // The same vendor test as the driver's own cable search, so both must change together.
        entry.ftdi = info.hasVendorIdentifier() && info.vendorIdentifier() == kFtdiVendorId;
        ports.push_back(std::move(entry));
    }
    return ports;
}

std::string PortToUse(const std::string& givenPath, const std::vector<SerialPortEntry>& ports) {
    // A given path wins without being looked up in the list, so it may name a port not offered
    // there.
    if (!givenPath.empty()) return givenPath;
    const auto cables = std::count_if(ports.begin(), ports.end(), [](const SerialPortEntry& p) { return p.ftdi; });
    if (cables != 1) return {};
    return std::find_if(ports.begin(), ports.end(), [](const SerialPortEntry& p) { return p.ftdi; })->path;
}
