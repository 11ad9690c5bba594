// Pictures of both windows for the reviewer's eye: written only when
// UOO9KT_SCREENSHOTS names a folder, skipped otherwise.
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <cstring>
#include <fstream>

#include "editor/apply_preview_window.h"
#include "editor/tform2.h"
#include "support/card_files.h"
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

// The preview of a file with problems: they come first, "Применить" is off.
TEST_F(ScreenshotTest, ThePreviewOfAFileWithProblems) {
    auto db = std::make_unique<CardTables>();
    db->cards[0] = RealisticCard(700, 0x70);
    db->templ = CompanyTemplate();
    WriteDatabase(*db);
    StartWindow();
    form->show();
    std::vector<std::string> lines = NewCardLines(12, 100);
    lines[4] = "104;N104;Магазин №4;ул. Ленина, 4;3;12;2004;89701014;89701024";
    lines[7] = "900;N107;Магазин №7;ул. Ленина, 7;3;1007;2007;89701017;89701027";
    lines[9] = "101;N109;Магазин №9;ул. Ленина, 9;3;1009;2009;89701019;89701029";
    lines.push_back("700;N700;Склад;ул. Ленина, 1;3;1234;4321;8970101000000001;8970102000000002");
    const QString file = dir.filePath("cards.csv");
    std::ofstream(file.toStdString(), std::ios::binary) << NewCardsCsv(lines);
    prompts.fileNames = {file};
    WhenModalOpens<ApplyPreviewWindow>([](ApplyPreviewWindow& preview) {
        Save(preview, "apply_preview");
        preview.findChild<QPushButton*>("CancelButton")->click();
    });
    Choose("applyAction");

    // A device whose code has no card: the read-back window offers one.
    TForm2 readBack;
    std::uint8_t block[kSettingsSize];
    const SettingsEntry_v20 field = RealisticCard(555, 0x55);
    std::memcpy(block, &field, kSettingsSize);
    readBack.ShowReadBack(block, 2, &db->cards);
    readBack.show();
    Save(readBack, "tform2_create_card");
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
