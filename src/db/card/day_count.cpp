/*
 * Converts between calendar date-times and a double that counts days from a fixed epoch. An
 * instant of the system clock is first split into local calendar parts and then goes through
 * DayCountFromLocal; printing goes the other way through LocalFromDayCount, which is where the
 * range is checked. DayCountFromLocal checks nothing, so a caller with unverified parts has to
 * convert back and compare.
 */
#include "db/card/day_count.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "db/platform/local_system.h"

namespace {

using namespace std::chrono;

constexpr sys_days kEpoch = sys_days{year{1899} / December / 30};
// Negative, since year 1 lies before the epoch: day counts below zero are ordinary values.
constexpr std::int64_t kFirstDay = (sys_days{year{1} / January / 1} - kEpoch).count();
constexpr std::int64_t kLastDay = (sys_days{year{9999} / December / 31} - kEpoch).count();

}  // namespace

double DayCountFromLocal(const LocalDateTime& t) {
    // A day past the end of its month rolls over: 31 April counts as 1 May.
    sys_days date = sys_days{year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)}};
    double days = static_cast<double>((date - kEpoch).count());
    double ms = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.millisecond;
    // The fraction runs forwards before the epoch too: 29 December 1899, 18:00, is -1 + 0.75 =
    // -0.25.
    return days + ms / 86400000.0;
}

std::optional<LocalDateTime> LocalFromDayCount(double days) {
    // The bound comes before the conversion to an integer, which overflows for huge values.
    if (!std::isfinite(days) || days < kFirstDay - 1 || days > kLastDay + 1) return std::nullopt;
    LocalDateTime t;
    // Round to the millisecond first so 0.99999999 of a day does not print as 23:59:59.999.
    auto totalMs = static_cast<std::int64_t>(std::llround(days * 86400000.0));
    // Integer division truncates toward zero, so negative values are pushed down to the floor:
    // -0.25 is -21600000 ms, which gives day -1 and 64800000 ms into it, 18:00.
    std::int64_t whole = totalMs >= 0 ? totalMs / 86400000 : (totalMs - 86399999) / 86400000;
    // The first test leaves a day of slack at both ends; the whole day after rounding decides.
    if (whole < kFirstDay || whole > kLastDay) return std::nullopt;
    std::int64_t msOfDay = totalMs - whole * 86400000;
    year_month_day ymd{kEpoch + std::chrono::days{whole}};
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    t.hour = static_cast<int>(msOfDay / 3600000);
    t.minute = static_cast<int>(msOfDay / 60000 % 60);
    t.second = static_cast<int>(msOfDay / 1000 % 60);
    t.millisecond = static_cast<int>(msOfDay % 1000);
    return t;
}

double DayCountFromTimePoint(system_clock::time_point tp) {
    std::time_t secs = system_clock::to_time_t(tp);
    if (system_clock::from_time_t(secs) > tp) --secs;  // to_time_t may round up
    const std::tm local = LocalTimeOf(secs).value_or(LocalTime{}).parts;
    // secs is not after tp by now, so the remainder is 0 to 999 ms.
    auto ms = duration_cast<milliseconds>(tp - system_clock::from_time_t(secs)).count();
    LocalDateTime t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,       local.tm_hour,
                    local.tm_min,         local.tm_sec,     static_cast<int>(ms)};
    return DayCountFromLocal(t);
}

double DayCountNow() { return DayCountFromTimePoint(system_clock::now()); }

std::string DayCountIso(double days) {
    const std::optional<LocalDateTime> shown = LocalFromDayCount(days);
    if (!shown) return {};
    const LocalDateTime& t = *shown;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}
