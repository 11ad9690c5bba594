/*
 * Finds out why a port cannot be used by going through the steps of taking it: look up the path,
 * open it, ask whether it is a terminal, try its lock. The first step that fails decides the
 * cause, and its errno is kept for PortProblemText. The result describes that moment only, as
 * nothing stays open afterwards.
 */
#include "device/port_problem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "db/platform/system_error_text.h"

PortDiagnosis DiagnosePort(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {errno == ENOENT || errno == ENOTDIR ? PortProblem::Missing : PortProblem::Other, errno};
    }
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port
    // from becoming the controlling terminal of the process.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Copied at once, since a later library call may overwrite errno.
        const int error = errno;
        if (error == EACCES || error == EPERM) return {PortProblem::PermissionDenied, error};
        if (error == EBUSY) return {PortProblem::Busy, error};
        if (error == ENXIO || error == ENODEV) return {PortProblem::Missing, error};
        return {PortProblem::Other, error};
    }
    PortDiagnosis diagnosis;
    if (!::isatty(fd)) {
        diagnosis = {PortProblem::NotSerial, ENOTTY};
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Serial programs take this lock on the ports they hold.
        diagnosis = {PortProblem::Busy, errno};
    }
    ::close(fd);
    // Closing the descriptor has also released the lock, so the test itself does not keep the port
    // busy.
    return diagnosis;
}

std::string PortProblemText(const std::string& path, const PortDiagnosis& diagnosis) {
    switch (diagnosis.problem) {
        case PortProblem::None: return {};
        case PortProblem::Missing: return "Порт " + path + " не существует.";
        case PortProblem::PermissionDenied:
            return "Порт " + path +
                   ": нет доступа. Добавьте пользователя в группу dialout "
                   "(sudo usermod -aG dialout $USER) и войдите в систему заново.";
        case PortProblem::Busy: return "Порт " + path + " занят другой программой.";
        case PortProblem::NotSerial: return path + " — не последовательный порт.";
        case PortProblem::Other: break;
    }
    return "Порт " + path + ": " + SystemErrorText(diagnosis.error);
}

std::string SeveralCablesText(const std::vector<std::pair<std::string, std::string>>& serialsAndPorts) {
    std::string text = "Серийные номера кабелей:";
    for (const auto& [serial, port] : serialsAndPorts) {
        // A cable without a serial number gives " (нет) (/dev/ttyUSB0)", so its port is still
        // listed.
        text += " " + (serial.empty() ? std::string("(нет)") : serial) + " (" + port + ")";
    }
    return text;
}
