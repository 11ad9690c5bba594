// The simulator's end of a pseudo-terminal: the program under test opens the
// slave path as its serial port.
#pragma once

#include <string>

struct PseudoTerminal {
    int master = -1;
    // Held open by the simulator so the master keeps working between the
    // program's runs, when no one else has the slave open.
    int slave = -1;
    std::string path;
};

// A raw (no echo, no line editing, no translation) pseudo-terminal. Throws
// std::runtime_error when the system refuses one.
PseudoTerminal OpenPseudoTerminal();

// Writes all bytes to `fd`; false on an error.
bool WriteAll(int fd, const unsigned char* bytes, std::size_t count);
