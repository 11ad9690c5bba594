// The window's command line: `--port PATH` names the serial device to use as
// the one cable for every run; `--trace FILE` writes what crosses the cable;
// `--data-folder DIR` and `--user-folder` name the folder that holds the
// database instead of the current directory; `--server CONNINFO` works on the
// cards of a PostgreSQL server instead of a file.
#pragma once

#include <QStringList>
#include <string>

struct WindowArgs {
    std::string portPath;     // empty: find the one FTDI cable
    std::string dataFolder;   // empty: the current directory
    bool userFolder = false;  // the user's data folder (UserDataFolder)
    std::string tracePath;    // empty: no trace
    std::string server;       // a libpq CONNINFO: the cards on that server; empty: the file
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
