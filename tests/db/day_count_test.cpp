#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "db/card/day_count.h"

namespace {

TEST(DayCount, KnownDates) {
    EXPECT_DOUBLE_EQ(DayCountFromLocal({1899, 12, 30, 0, 0, 0, 0}), 0.0);
    EXPECT_DOUBLE_EQ(DayCountFromLocal({1900, 1, 1, 0, 0, 0, 0}), 2.0);
    EXPECT_DOUBLE_EQ(DayCountFromLocal({2000, 1, 1, 12, 0, 0, 0}), 36526.5);
    EXPECT_NEAR(DayCountFromLocal({2012, 3, 25, 14, 5, 9, 0}), 40993.0 + (14 * 3600 + 5 * 60 + 9) / 86400.0, 1e-9);
}

TEST(DayCount, RoundTripsToTheMillisecond) {
    const LocalDateTime cases[] = {
        {2012, 3, 25, 14, 5, 9, 0},
        {1999, 12, 31, 23, 59, 59, 999},
        {2026, 2, 28, 0, 0, 0, 0},
        {2024, 2, 29, 6, 7, 8, 9},
    };
    for (const LocalDateTime& t : cases) {
        const LocalDateTime back = LocalFromDayCount(DayCountFromLocal(t)).value();
        EXPECT_EQ(back.year, t.year);
        EXPECT_EQ(back.month, t.month);
        EXPECT_EQ(back.day, t.day);
        EXPECT_EQ(back.hour, t.hour);
        EXPECT_EQ(back.minute, t.minute);
        EXPECT_EQ(back.second, t.second);
        EXPECT_EQ(back.millisecond, t.millisecond);
    }
}

TEST(DayCount, NowFollowsTheLocalClock) {
    // A zone far from UTC shows whether local time (not UTC) is counted.
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "XYZ-10", 1);  // POSIX form: ten hours east of UTC, no tzdata needed
    tzset();
    auto tp = std::chrono::system_clock::from_time_t(0) + std::chrono::hours(24 * 365);
    double days = DayCountFromTimePoint(tp);
    // 1 January 1971 00:00 UTC is 10:00 local.
    EXPECT_NEAR(days, DayCountFromLocal({1971, 1, 1, 10, 0, 0, 0}), 1e-9);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
