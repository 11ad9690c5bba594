// The window needs a display. Started without one (over SSH, on a server) Qt
// would end the program with an English fatal message and an abort; the
// operator is told in Russian instead, pointed to uoo9kt-cli, and the program
// exits 1.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Why the window cannot show, told before Qt starts: Qt's default platform
// needs DISPLAY (X11) or WAYLAND_DISPLAY, and neither is set. Nothing when a
// platform is named (`-platform`, QT_QPA_PLATFORM) or a display is set: then
// only Qt can tell, see ReportDisplayFailureWhileStarting.
// `environment` reads a variable, nullptr when unset.
std::optional<std::string> MissingDisplayMessage(const std::vector<std::string>& words,
                                                 const char* (*environment)(const char*));

// While alive, a fatal Qt message (Qt found no platform it could start) is
// reported in Russian and ends the program with status 1. Other messages
// reach the handler that was in place.
class ReportDisplayFailureWhileStarting {
public:
    ReportDisplayFailureWhileStarting();
    ~ReportDisplayFailureWhileStarting();
    ReportDisplayFailureWhileStarting(const ReportDisplayFailureWhileStarting&) = delete;
    ReportDisplayFailureWhileStarting& operator=(const ReportDisplayFailureWhileStarting&) = delete;
};
