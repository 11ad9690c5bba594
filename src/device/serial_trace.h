// A support trace of the cable: one line per event, milliseconds since the
// trace began, a direction mark, the bytes in hexadecimal and as text. The
// file is created 0600: images carry PINs and passwords.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class SerialTrace {
public:
    // Throws std::runtime_error with the Russian text when the file cannot
    // be created.
    explicit SerialTrace(const std::string& path);
    ~SerialTrace();
    SerialTrace(const SerialTrace&) = delete;
    SerialTrace& operator=(const SerialTrace&) = delete;

    // "> " bytes written, "< " bytes read, "= " a call and its result, "! " a note.
    void Bytes(const char* direction, const std::uint8_t* bytes, std::size_t count);
    void Event(const char* direction, const std::string& text);

private:
    std::FILE* file_ = nullptr;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// "3A 02 41 42 C4  :.AB." : hexadecimal, then printable ASCII with dots.
std::string HexAndText(const std::uint8_t* bytes, std::size_t count);
