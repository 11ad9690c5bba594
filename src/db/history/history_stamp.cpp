/*
 * Builds the stamp of a journal entry from the clock, the account, the host and the program's
 * version, its time written as local time with the UTC offset.
 */
#include "db/history/history_stamp.h"

#include <array>
#include <cstdio>

#include "db/platform/local_system.h"
#include "version.h"

std::string LocalTimeWithOffset(std::time_t t) {
    const std::optional<LocalTime> local = LocalTimeOf(t);
    // Without a local time the stamp's time stays empty.
    if (!local) return {};
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &local->parts);
    // ISO 8601's extended form of the offset, "+03:00" (strftime's %z gives "+0300").
    const long offset = local->offsetSeconds;
    // The sign is written apart, so the minutes are counted without it: -12600 seconds give 210
    // minutes and "-03:30".
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    std::array<char, 32> zone{};
    std::snprintf(zone.data(), zone.size(), "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return std::string(text.data()) + zone.data();
}

HistoryStamp CurrentHistoryStamp() {
    HistoryStamp stamp;
    stamp.time = LocalTimeWithOffset(std::time(nullptr));
    stamp.user = AccountUserName();
    stamp.host = HostName();
    stamp.version = UOO9KT_VERSION;
    return stamp;
}
