// The window's command line: `--port PATH` names the serial device to use as
// the one cable for every run.
#pragma once

#include <QStringList>
#include <optional>
#include <string>

struct WindowArgs {
    std::string portPath;  // empty: find the one FTDI cable
};

inline constexpr const char* kWindowUsage = "usage: uoo9kt [--port PATH]";

// The arguments after the program name; nothing when they are not understood.
std::optional<WindowArgs> ParseWindowArgs(const QStringList& arguments);
