/*
 * Writes a text log in which each event is one flushed line. Bytes formats its data with
 * HexAndText and passes the result to Event, the single place that writes to the file. There is no
 * locking around the steps, and the time base is the object's creation.
 */
#include "device/serial_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "db/platform/system_error_text.h"

SerialTrace::SerialTrace(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // An existing file keeps its mode under O_CREAT; a trace must not stay readable by others.
    if (fd < 0 || ::fchmod(fd, 0600) != 0 || (file_ = ::fdopen(fd, "w")) == nullptr) {
        // errno is saved first because close() may overwrite it. The descriptor is closed here
        // since the destructor does not run when a constructor throws.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("Не удалось создать файл журнала " + path + ": " + SystemErrorText(error));
    }
}

SerialTrace::~SerialTrace() { std::fclose(file_); }

void SerialTrace::Event(const char* direction, const std::string& text) {
    // A steady clock keeps the times in order when the system's date is changed.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(file_, "%8lld %s %s\n", static_cast<long long>(ms), direction, text.c_str());
    // A run that ends badly still leaves the trace up to its last event.
    std::fflush(file_);
}

void SerialTrace::Bytes(const char* direction, const std::uint8_t* bytes, std::size_t count) {
    Event(direction, HexAndText(bytes, count));
}

std::string HexAndText(const std::uint8_t* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex, text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) hex += ' ';
        // High half first: 0x3A gives "3" and then "A".
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0F];
        text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    }
    return hex + "  " + text;
}
