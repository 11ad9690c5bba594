// Pictures of both windows for the reviewer's eye: written only when
// UOO9KT_SCREENSHOTS names a folder, skipped otherwise.
#include <QCheckBox>
#include <QImage>
#include <QTabWidget>
#include <cstring>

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

}  // namespace
