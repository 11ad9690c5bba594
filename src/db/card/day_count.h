// Card dates: days since 30 December 1899 plus the fraction of the day, in
// local time; 0 means never.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct LocalDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

double DayCountFromLocal(const LocalDateTime& t);
// Nothing for a value outside the years 1 to 9999 or not finite: a damaged or
// hostile card date shows as empty text. Defined for every 8-byte value.
std::optional<LocalDateTime> LocalFromDayCount(double days);

// The current local time (or any system-clock instant) as a day count.
double DayCountFromTimePoint(std::chrono::system_clock::time_point tp);
double DayCountNow();

// A card date as ISO 8601 local time ("2012-03-25T14:05:09"); empty for a
// value LocalFromDayCount refuses.
std::string DayCountIso(double days);
