// Pictures of both windows for the reviewer's eye: written only when
// UOO9KT_SCREENSHOTS names a folder, skipped otherwise.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QTabWidget>
#include <cstring>

#include "db/history_file.h"
#include "editor/history_window.h"
#include "editor/tform2.h"
#include "tform1_fixture.h"

namespace {

QString ShotFolder() { return qEnvironmentVariable("UOO9KT_SCREENSHOTS"); }

class ScreenshotTest : public TForm1Test {
protected:
    void SetUp() override {
        if (ShotFolder().isEmpty()) GTEST_SKIP() << "UOO9KT_SCREENSHOTS not set";
        TForm1Test::SetUp();
    }
    static void Save(QWidget& window, const QString& name) {
        ASSERT_TRUE(window.grab().save(ShotFolder() + '/' + name + ".png"));
    }
};

TEST_F(ScreenshotTest, MainWindowWithACardAndTheReadBackWindow) {
    auto db = std::make_unique<CardTables>();
    db->cards[0] = RealisticCard(777, 0x10);
    db->cards[1] = RealisticCard(778, 0x11);
    WriteDatabase(*db);
    StartWindow();
    form->show();
    SelectRow(1);
    Save(*form, "tform1");
    W<QTabWidget>("PageControl1")->setCurrentIndex(1);
    Save(*form, "tform1_balance");

    TForm2 readBack;
    std::uint8_t block[kSettingsSize];
    std::memcpy(block, &db->cards[0], kSettingsSize);
    block[356] = 0x83;
    block[357] = 0xB7;
    readBack.ShowReadBack(block, 2);
    readBack.show();
    Save(readBack, "tform2");
}

// The list's device states and its filter.
TEST_F(ScreenshotTest, TheListWithDeviceStatesAndTheFilter) {
    auto db = std::make_unique<CardTables>();
    for (int slot = 0; slot < 8; ++slot) {
        db->cards[slot] = RealisticCard(700 + slot, static_cast<std::uint8_t>(slot));
        db->cards[slot].EditDate = 45000.5;
        db->cards[slot].ProgDate = slot % 3 == 0 ? 0.0 : slot % 3 == 1 ? 45001.5 : 44999.5;
    }
    WriteDatabase(*db);
    StartWindow();
    form->show();
    SelectRow(2);
    Save(*form, "tform1_states");
    W<QCheckBox>("StaleFilterBox")->click();
    Save(*form, "tform1_filter");
}

// A card saved, programmed and changed again: the window's button, and the
// history window with its entries and the change since programming.
TEST_F(ScreenshotTest, HistoryWindow) {
    auto db = std::make_unique<CardTables>();
    SettingsEntry_v20 created = RealisticCard(777, 0x10);
    SettingsEntry_v20 programmed = created;
    programmed.ProgID = 0x3F2A;
    programmed.ProgDate = created.EditDate + 1;
    SettingsEntry_v20 changed = programmed;
    SetCardText(changed.APN1, "internet.beeline.ru");
    SetCardText(changed.Pin1, "4455");
    changed.TimeEth = 45;
    changed.EditDate = programmed.ProgDate + 1;
    db->cards[0] = changed;
    WriteDatabase(*db);
    const auto stamp = [](const char* time) { return HistoryStamp{time, "ivanov", "pult-2", "2.15"}; };
    SettingsEntry_v20 first = created;
    SetCardText(first.Object, "\xD1\xEA\xEB\xE0\xE4");  // "Склад"
    ASSERT_TRUE(AppendHistory(
        "ProgInfo_20.9KT.history",
        {CardChangeEntry(HistoryAction::Save, stamp("2026-12-01T09:15:02+03:00"), 0, EmptyCard(), first),
         CardChangeEntry(HistoryAction::Save, stamp("2026-12-02T11:40:45+03:00"), 0, first, created),
         ProgramEntry(stamp("2026-12-03T14:05:09+03:00"), 0, created, programmed),
         CardChangeEntry(HistoryAction::Save, stamp("2026-12-16T10:20:30+03:00"), 0, programmed, changed)}));
    StartWindow();
    form->show();
    SelectRow(1);
    Save(*form, "tform1_history_button");

    HistoryWindow history(form->database().HistoryPath(), changed, form.get());
    history.show();
    for (int i = 0; i < 500 && !history.loaded(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(history.loaded());
    Save(history, "history");
}

}  // namespace
