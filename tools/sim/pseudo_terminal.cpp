/*
 * Opens a master and slave pair, sets both ends raw and returns them with the slave's path;
 * WriteAll then sends whole replies through the master.
 */
#include "pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

void MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) Fail("tcgetattr");
    cfmakeraw(&tio);
    cfsetispeed(&tio, B19200);
    // Only a setting: a pseudo-terminal does not slow bytes to this speed.
    cfsetospeed(&tio, B19200);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) Fail("tcsetattr");
}

}  // namespace

PseudoTerminal OpenPseudoTerminal() {
    PseudoTerminal pty;
    // O_NOCTTY keeps the terminal from becoming the controlling one, whose hang-up would signal
    // this process.
    pty.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (pty.master < 0) Fail("posix_openpt");
    if (grantpt(pty.master) != 0) Fail("grantpt");
    // The slave cannot be opened before it is unlocked.
    if (unlockpt(pty.master) != 0) Fail("unlockpt");
    const char* name = ptsname(pty.master);
    if (name == nullptr) Fail("ptsname");
    // Copied, since ptsname returns a buffer that a later call may overwrite.
    pty.path = name;
    pty.slave = open(name, O_RDWR | O_NOCTTY);
    if (pty.slave < 0) Fail("open slave");
    MakeRaw(pty.slave);
    MakeRaw(pty.master);
    return pty;
}

bool WriteAll(int fd, const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                // A full terminal delays the write; it is tried again after at most 100 ms,
                // without an overall limit.
                poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        // write may take only part, so the rest goes in the next round.
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}
