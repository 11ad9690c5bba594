// Who changed a card, when, and with which release: the part every entry of
// the change history shares.
#pragma once

#include <ctime>
#include <string>

struct HistoryStamp {
    std::string time;  // local time with its UTC offset, "2026-12-16T10:20:30+03:00"
    std::string user;  // login name
    std::string host;
    std::string version;
};

// Now, the login name of the effective user (its number when the system has no
// name for it), the host name and this program's version.
HistoryStamp CurrentHistoryStamp();

// ISO 8601 local time with the offset in force at that moment.
std::string LocalTimeWithOffset(std::time_t t);
