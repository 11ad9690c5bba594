#include <gtest/gtest.h>

#include <limits>

#include "db/history/device_state.h"
#include "support/test_cards.h"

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
        // Without a run in the journal the dates decide.
        EXPECT_EQ(DeviceStatusOf(card, nullptr).state, c.state) << c.editDate << " / " << c.progDate;
        EXPECT_FALSE(DeviceStatusOf(card, nullptr).onlyDataChanged);
    }
}

// With the journal's run the image decides: what the device would get now
// against what it was given; a run the journal never saw leaves it to the dates.
TEST(DeviceState, FromTheRunTheJournalRecords) {
    SettingsEntry_v20 programmed = RealisticCard(100, 1);
    programmed.UseSim = 1;  // SIM 2 not in use: its PIN never reaches the device
    programmed.ProgID = 0x3F2A;
    programmed.ProgDate = 46000.5;
    programmed.EditDate = 46000.25;
    LastProgramming last;
    last.written = programmed;
    last.id = 0x3F2A;
    last.time = "2025-12-09T12:00:00+03:00";  // day 46000.5

    struct Case {
        const char* what;
        void (*change)(SettingsEntry_v20&);
        DeviceState state;
        bool onlyData;
    };
    const Case cases[] = {
        {"as programmed", [](SettingsEntry_v20&) {}, DeviceState::Programmed, false},
        {"object renamed", [](SettingsEntry_v20& c) { SetCardText(c.Object, "Склад"); }, DeviceState::Programmed, true},
        {"unused SIM's PIN", [](SettingsEntry_v20& c) { SetCardText(c.Pin2, "9999"); }, DeviceState::Programmed, true},
        {"PIN in use", [](SettingsEntry_v20& c) { SetCardText(c.Pin1, "9999"); }, DeviceState::Changed, false},
        {"first MAC byte", [](SettingsEntry_v20& c) { c.Mac[0] = 7; }, DeviceState::Programmed, true},
        {"firmware generation", [](SettingsEntry_v20& c) { c.Version = 1; }, DeviceState::Changed, false},
        {"dates lost", [](SettingsEntry_v20& c) { c.ProgDate = 0; }, DeviceState::Programmed, true},
        {"dates lost, port changed",
         [](SettingsEntry_v20& c) {
             c.ProgDate = 0;
             c.PortLoc[1] ^= 1;
         },
         DeviceState::Changed, false},
        // An older card of ours (a backup imported): its ID is an earlier run's.
        {"older card",
         [](SettingsEntry_v20& c) {
             c.ProgID = 0x1111;
             c.ProgDate = 45000;
         },
         DeviceState::Programmed, true},
        // Programmed later on another computer, brought in by a merge: its own dates.
        {"run elsewhere, later",
         [](SettingsEntry_v20& c) {
             c.ProgID = 0x2222;
             c.ProgDate = 46001;
             SetCardText(c.Pin1, "9999");
         },
         DeviceState::Programmed, false},
        {"run elsewhere, later, edited since",
         [](SettingsEntry_v20& c) {
             c.ProgID = 0x2222;
             c.ProgDate = 46001;
             c.EditDate = 46002;
         },
         DeviceState::Changed, false},
    };
    for (const Case& c : cases) {
        SettingsEntry_v20 card = programmed;
        c.change(card);
        if (c.onlyData) card.EditDate = 46001;  // saved since the run
        const DeviceStatus status = DeviceStatusOf(card, &last);
        EXPECT_EQ(status.state, c.state) << c.what;
        EXPECT_EQ(status.onlyDataChanged, c.onlyData) << c.what;
    }

    SettingsEntry_v20 renamed = programmed;
    renamed.EditDate = 46001;
    EXPECT_EQ(DeviceStatusText(DeviceStatusOf(renamed, &last)), "Запрограммирована (изменены только данные БД)");
    EXPECT_EQ(DeviceStatusText(DeviceStatusOf(programmed, &last)), "Запрограммирована");
    // The same run found by code.
    ProgrammedDevices devices;
    EXPECT_EQ(DeviceStatusOf(renamed, devices).state, DeviceState::Changed);
    devices.Note(ProgramEntry({last.time, "u", "h", "2.15"}, 0, programmed, programmed));
    EXPECT_EQ(DeviceStatusOf(renamed, devices).state, DeviceState::Programmed);
    renamed.KodUoo = 101;
    EXPECT_EQ(DeviceStatusOf(renamed, devices).state, DeviceState::Changed);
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
