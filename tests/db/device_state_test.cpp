#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string_view>

#include "db/history/device_state.h"
#include "db/history/history_file.h"
#include "db/history/history_versions.h"
#include "db/storage/card_database.h"
#include "support/temp_dir.h"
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
    const DeviceRecord record{last, std::nullopt};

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
        const DeviceStatus status = DeviceStatusOf(card, &record);
        EXPECT_EQ(status.state, c.state) << c.what;
        EXPECT_EQ(status.onlyDataChanged, c.onlyData) << c.what;
    }

    SettingsEntry_v20 renamed = programmed;
    renamed.EditDate = 46001;
    EXPECT_EQ(DeviceStatusText(DeviceStatusOf(renamed, &record)), "Запрограммирована (изменены только данные БД)");
    EXPECT_EQ(DeviceStatusText(DeviceStatusOf(programmed, &record)), "Запрограммирована");
    // The same run found by code.
    ProgrammedDevices devices;
    EXPECT_EQ(DeviceStatusOf(renamed, devices).state, DeviceState::Changed);
    devices.Note(ProgramEntry({last.time, "u", "h", "2.15"}, 0, programmed, programmed));
    EXPECT_EQ(DeviceStatusOf(renamed, devices).state, DeviceState::Programmed);
    renamed.KodUoo = 101;
    EXPECT_EQ(DeviceStatusOf(renamed, devices).state, DeviceState::Changed);
}

// A journal's life in steps, one a minute from 10:10: "P" a run without a
// check, "p" a run whose check follows, "+" a check that passed, "x" one that
// differed, "u" one that could not read the device, "o" another code's failed
// check, "." nothing, "R" two rotations (the older file the entries stood in
// is gone). The card carries its last run's ID and date; `elsewhereAt`, a
// minute, is a later run on another computer the journal never saw.
class DeviceStateJournal : public TempDirTest {
protected:
    static std::string TimeAt(int minute) {
        char text[64];
        std::snprintf(text, sizeof text, "2026-01-05T%02d:%02d:00+03:00", minute / 60 + 10, minute % 60);
        return text;
    }
    static HistoryStamp Stamp(int minute) { return {TimeAt(minute), "ivanov", "pc-7", "2.15"}; }
    static double Day(int minute) { return EntryDayCount(TimeAt(minute)).value(); }

    void Append(const HistoryEntry& entry) { ASSERT_TRUE(AppendHistory(journal_, {entry})); }
    void RotateTwice() {
        for (int i = 0; i < 2; ++i) {
            const HistoryEntry filler =
                CardChangeEntry(HistoryAction::Save, Stamp(0), 2, MakeCard(300, 45000, "a"), MakeCard(300, 45000, "b"));
            ASSERT_TRUE(AppendHistory(journal_, {filler}, std::filesystem::file_size(journal_) + 10));
        }
    }

    // Card 100 as the steps leave it.
    SettingsEntry_v20 Live(std::string_view steps, int elsewhereAt) {
        SettingsEntry_v20 card = RealisticCard(100, 1);
        card.EditDate = Day(0);
        card.ProgDate = 0;
        card.ProgID = 0;
        std::uint16_t id = 0x1000;
        int minute = 10;
        for (char step : steps) {
            const int at = minute++;
            switch (step) {
                case 'P':
                case 'p': {
                    const SettingsEntry_v20 before = card;
                    StampProgrammedCard(card, ++id, Day(at));
                    HistoryEntry run = ProgramEntry(Stamp(at), 0, before, card);
                    if (step == 'p') run.check = CheckResult::Pending;
                    Append(run);
                    break;
                }
                case '+': Append(CheckEntry(Stamp(at), 0, 100, card.ProgID, CheckResult::Passed)); break;
                case 'x': Append(CheckEntry(Stamp(at), 0, 100, card.ProgID, CheckResult::Differed, {"IPLoc"})); break;
                case 'u': Append(CheckEntry(Stamp(at), 0, 100, card.ProgID, CheckResult::Unread)); break;
                case 'o': Append(CheckEntry(Stamp(at), 1, 200, 0x2000, CheckResult::Differed, {"Pin1"})); break;
                case 'R': RotateTwice(); break;
                default: break;
            }
        }
        if (elsewhereAt >= 0) StampProgrammedCard(card, 0x7777, Day(elsewhereAt));
        return card;
    }

    const std::filesystem::path journal_ = "ProgInfo_20.9KT.history";
};

TEST_F(DeviceStateJournal, ACheckThatFailedKeepsTheDeviceToVisitUntilARunOrACheckPasses) {
    struct Case {
        const char* what;
        const char* steps;
        int elsewhereAt;
        DeviceState state;
    };
    const Case cases[] = {
        {"a run without a check", "P", -1, DeviceState::Programmed},
        {"a run whose check passed", "p+", -1, DeviceState::Programmed},
        {"a run whose check differed", "px", -1, DeviceState::VerifyFailed},
        {"a run whose device was not read back", "pu", -1, DeviceState::VerifyFailed},
        {"a run whose check never came (killed in it)", "p", -1, DeviceState::VerifyFailed},
        {"a newer run without a check", "pxP", -1, DeviceState::Programmed},
        {"a newer run whose check passed", "pxp+", -1, DeviceState::Programmed},
        {"a newer run whose check differed", "p+px", -1, DeviceState::VerifyFailed},
        {"a newer run still waiting for its check", "p+p", -1, DeviceState::VerifyFailed},
        {"a read that matched after the failed check", "px+", -1, DeviceState::Programmed},
        {"a read that differed after the passed check", "p+x", -1, DeviceState::VerifyFailed},
        {"another code's failed check", "p+o", -1, DeviceState::Programmed},
        {"rotated after a failed check", "pxR", -1, DeviceState::VerifyFailed},
        {"rotated after a passed check", "p+R", -1, DeviceState::Programmed},
        {"rotated while the check was pending", "pR", -1, DeviceState::VerifyFailed},
        {"rotated between the run and its passed check", "pR+", -1, DeviceState::Programmed},
        {"rotated after a newer run without a check", "pxPR", -1, DeviceState::Programmed},
        // No run of the journal is the card's last: its dates, and a failed check not older than them.
        {"no run recorded, a failed check after the card's run", "x", 5, DeviceState::VerifyFailed},
        {"no run recorded, a failed check before the card's run", "x", 30, DeviceState::Programmed},
        {"no run recorded, a passed check", "+", 5, DeviceState::Programmed},
        {"no run recorded, rotated", "xR", 5, DeviceState::VerifyFailed},
        {"no run recorded, a card never programmed", "x", -1, DeviceState::Never},
        {"a run elsewhere after the failed check", "px", 30, DeviceState::Programmed},
        {"a failed check after a run elsewhere", "p.....x", 12, DeviceState::VerifyFailed},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(journal_);
        std::filesystem::remove(std::filesystem::path(journal_).concat(".1"));
        const SettingsEntry_v20 card = Live(c.steps, c.elsewhereAt);
        EXPECT_EQ(DeviceStatusOf(card, ProgrammedDevices::FromJournal(journal_)).state, c.state) << c.what;
        // The card's own history (diff, the history window) says the same.
        const CardHistory history = ReadCardHistory(journal_, 100);
        const StateEntryRefs own = StateEntriesOf(history.entries, 100);
        const DeviceRecord record = DeviceRecordOf(own.program, own.check);
        EXPECT_EQ(DeviceStatusOf(card, &record).state, c.state) << c.what;
    }
}

// What the window notes as it goes gives the states the journal gives after a restart.
TEST_F(DeviceStateJournal, NotedRunsAndChecksGiveWhatTheJournalGives) {
    SettingsEntry_v20 card = RealisticCard(100, 1);
    card.EditDate = Day(0);
    ProgrammedDevices noted;
    const SettingsEntry_v20 before = card;
    StampProgrammedCard(card, 0x1001, Day(10));
    HistoryEntry run = ProgramEntry(Stamp(10), 0, before, card);
    run.check = CheckResult::Pending;
    noted.Note(run);
    EXPECT_EQ(DeviceStatusOf(card, noted).state, DeviceState::VerifyFailed);
    const HistoryEntry differed = CheckEntry(Stamp(11), 0, 100, 0x1001, CheckResult::Differed, {"IPLoc", "Version"});
    noted.NoteCheck(differed);
    EXPECT_EQ(DeviceStatusOf(card, noted).state, DeviceState::VerifyFailed);
    const DeviceCheck failed = FailedCheckOf(*noted.Find(100));
    EXPECT_EQ(FailedCheckText(failed, "05.01.2026 10:11", false),
              "При проверке 05.01.2026 10:11 прибор не совпал с карточкой: поля IPLoc, Version");
    EXPECT_EQ(FailedCheckText(failed, "05.01.2026 10:11", true),
              "При проверке 05.01.2026 10:11 прибор не совпал с карточкой: поля IP адрес УО, ВЕРСИЯ УО");
    ASSERT_TRUE(AppendHistory(journal_, {run, differed}));
    EXPECT_EQ(DeviceStatusOf(card, ProgrammedDevices::FromJournal(journal_)).state, DeviceState::VerifyFailed);

    const HistoryEntry passed = CheckEntry(Stamp(12), 0, 100, 0x1001, CheckResult::Passed);
    noted.NoteCheck(passed);
    ASSERT_TRUE(AppendHistory(journal_, {passed}));
    EXPECT_EQ(DeviceStatusOf(card, noted).state, DeviceState::Programmed);
    EXPECT_EQ(DeviceStatusOf(card, ProgrammedDevices::FromJournal(journal_)).state, DeviceState::Programmed);

    // A run whose check never came: not read back, at the run's time.
    noted.Note(run);
    const DeviceCheck cut = FailedCheckOf(*noted.Find(100));
    EXPECT_EQ(cut.result, CheckResult::Unread);
    EXPECT_EQ(cut.time, run.stamp.time);
    EXPECT_EQ(FailedCheckText(cut, "05.01.2026 10:10", false),
              "При проверке 05.01.2026 10:10 прибор не совпал с карточкой: его не удалось считать");
}

TEST(DeviceState, WordsAndTitles) {
    EXPECT_EQ(DeviceStateKey(DeviceState::Never), "never");
    EXPECT_EQ(DeviceStateKey(DeviceState::VerifyFailed), "verify_failed");
    EXPECT_EQ(DeviceStateKey(DeviceState::Changed), "changed");
    EXPECT_EQ(DeviceStateKey(DeviceState::Programmed), "programmed");
    EXPECT_EQ(DeviceStateTitle(DeviceState::Never), "Не программировалась");
    EXPECT_EQ(DeviceStateTitle(DeviceState::VerifyFailed), "Не совпал при проверке");
    EXPECT_EQ(DeviceStateTitle(DeviceState::Changed), "Изменена после программирования");
    EXPECT_EQ(DeviceStateTitle(DeviceState::Programmed), "Запрограммирована");
    EXPECT_TRUE(NeedsProgramming(DeviceState::Never));
    EXPECT_TRUE(NeedsProgramming(DeviceState::VerifyFailed));
    EXPECT_TRUE(NeedsProgramming(DeviceState::Changed));
    EXPECT_FALSE(NeedsProgramming(DeviceState::Programmed));
}

}  // namespace
