// The serial ports the system offers, as the operator and support see them,
// and the one the program would take for its cable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SerialPortEntry {
    std::string path;         // /dev/ttyUSB0
    std::string description;  // what the USB device calls itself
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    bool hasIds = false;
    std::string serialNumber;
    bool ftdi = false;
};

std::vector<SerialPortEntry> ListSerialPorts();

// The port a run would use: the one given, or the single FTDI cable among
// `ports`; empty when there is none or more than one.
std::string PortToUse(const std::string& givenPath, const std::vector<SerialPortEntry>& ports);
