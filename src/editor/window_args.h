// The window's command line: `--port PATH` names the serial device to use as
// the one cable for every run; `--trace FILE` writes what crosses the cable.
#pragma once

#include <QStringList>
#include <string>

struct WindowArgs {
    std::string portPath;  // empty: find the one FTDI cable
    std::string tracePath;  // empty: no trace
    bool help = false;
    bool version = false;
};

// Words the window does not understand; ends with exit status 2.
struct WindowUsageError {
    std::string text;
};

// `arguments` start with the program name and hold the words byte for byte
// (see ArgumentsFromBytes).
WindowArgs ParseWindowArgs(const QStringList& arguments);

std::string WindowUsage();
