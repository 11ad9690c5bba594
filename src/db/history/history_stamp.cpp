#include "db/history/history_stamp.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>

#include "version.h"

std::string LocalTimeWithOffset(std::time_t t) {
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) return {};
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &local);
    // ISO 8601's extended form of the offset, "+03:00" (strftime's %z gives "+0300").
    const long offset = local.tm_gmtoff;
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    std::array<char, 32> zone{};
    std::snprintf(zone.data(), zone.size(), "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return std::string(text.data()) + zone.data();
}

HistoryStamp CurrentHistoryStamp() {
    HistoryStamp stamp;
    stamp.time = LocalTimeWithOffset(std::time(nullptr));
    const uid_t uid = ::geteuid();
    const passwd* account = ::getpwuid(uid);
    stamp.user = account != nullptr && account->pw_name != nullptr ? account->pw_name : std::to_string(uid);
    std::array<char, HOST_NAME_MAX + 1> host{};
    if (::gethostname(host.data(), host.size() - 1) == 0) stamp.host = host.data();
    stamp.version = UOO9KT_VERSION;
    return stamp;
}
