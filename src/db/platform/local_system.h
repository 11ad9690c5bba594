// The operating system's answers that are not files: the local time of a
// moment with its UTC offset, the account's name and home, the host's name.
// With the file unit it is all the core asks of the system; a port to another
// system replaces these two units only.
#pragma once

#include <ctime>
#include <optional>
#include <string>

struct LocalTime {
    std::tm parts{};         // as localtime gives them
    long offsetSeconds = 0;  // east of UTC, in force at that moment
};

// Nothing for a moment the system cannot break into local time.
std::optional<LocalTime> LocalTimeOf(std::time_t t);

// The login name of the effective user; its number when the system has no
// name for it.
std::string AccountUserName();

// The effective user's home folder from the account database; nothing when
// the account has none.
std::optional<std::string> AccountHomeFolder();

// The host's name; empty when the system does not say.
std::string HostName();
