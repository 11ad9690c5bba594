#include <gtest/gtest.h>

#include <limits>

#include "db/history/device_state.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DeviceState, FromTheCardsDates) {
    struct Case {
        double editDate, progDate;
        DeviceState state;
    };
    const Case cases[] = {
        {45000.5, 0.0, DeviceState::Never},          {45000.5, 0.0009, DeviceState::Never},
        {45000.5, -3.0, DeviceState::Never},       // below 0.001, though a real day of 1899
        {45000.5, kNaN, DeviceState::Never},       // not a date
        {45000.5, 1e300, DeviceState::Never},      // past the year 9999
        {45000.5, 0.001, DeviceState::Changed},    // 0.001 is a date, as the slot rule reads it
        {45000.5, 45000.4, DeviceState::Changed},  // saved after the device was written
        {45000.5, 45000.5, DeviceState::Programmed}, {45000.4, 45000.5, DeviceState::Programmed},
        {kNaN, 45000.5, DeviceState::Programmed},
    };
    for (const Case& c : cases) {
        SettingsEntry_v20 card = EmptyCard();
        card.EditDate = c.editDate;
        card.ProgDate = c.progDate;
        EXPECT_EQ(DeviceStateOf(card), c.state) << c.editDate << " / " << c.progDate;
    }
}

TEST(DeviceState, WordsAndTitles) {
    EXPECT_EQ(DeviceStateKey(DeviceState::Never), "never");
    EXPECT_EQ(DeviceStateKey(DeviceState::Changed), "changed");
    EXPECT_EQ(DeviceStateKey(DeviceState::Programmed), "programmed");
    EXPECT_EQ(DeviceStateTitle(DeviceState::Never), "Не программировалась");
    EXPECT_EQ(DeviceStateTitle(DeviceState::Changed), "Изменена после программирования");
    EXPECT_EQ(DeviceStateTitle(DeviceState::Programmed), "Запрограммирована");
    EXPECT_TRUE(NeedsProgramming(DeviceState::Never));
    EXPECT_TRUE(NeedsProgramming(DeviceState::Changed));
    EXPECT_FALSE(NeedsProgramming(DeviceState::Programmed));
}

}  // namespace
