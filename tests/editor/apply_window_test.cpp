// Cards from a file in the window (the preview and its two buttons), the
// window-free form values that the apply checks against the window's own, and
// a card made from a device in the field.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTableWidget>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "db/card/card_fields.h"
#include "db/form/card_form_values.h"
#include "db/form/saved_card.h"
#include "db/card/card_json.h"
#include "db/storage/database_ops.h"
#include "device/device_image.h"
#include "device/serial_cable_driver.h"
#include "editor/bulk/apply_preview_window.h"
#include "editor/bulk/new_card_model_dialog.h"
#include "editor/main_window/card_list_model.h"
#include "editor/read_back/tform2.h"
#include "support/card_files.h"
#include "support/sim_process.h"
#include "tform1_fixture.h"

namespace {

using namespace std::chrono_literals;

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Where two sets of form values differ, one line each.
std::string Differences(const CardFormValues& window, const CardFormValues& free) {
    std::string out;
    for (const auto& [field, boxes] : window.fields) {
        const std::vector<FormBox>& other = free.Boxes(field);
        for (std::size_t i = 0; i < std::max(boxes.size(), other.size()); ++i) {
            const FormBox a = i < boxes.size() ? boxes[i] : FormBox{"(none)", "", false};
            const FormBox b = i < other.size() ? other[i] : FormBox{"(none)", "", false};
            if (a != b)
                out += field + "[" + std::to_string(i) + "]: window \"" + a.text + "\" \"" + a.name + "\" " +
                       (a.on ? "on" : "off") + " / values \"" + b.text + "\" \"" + b.name + "\" " +
                       (b.on ? "on" : "off") + "\n";
        }
    }
    if (window.fields.size() != free.fields.size()) out += "field count differs\n";
    if (window.Cord != free.Cord) out += "Cord differs\n";
    if (window.Version != free.Version) out += "Version differs\n";
    if (window.UseSim1 != free.UseSim1 || window.UseSim2 != free.UseSim2) out += "SIM ticks differ\n";
    if (window.balEnable != free.balEnable) out += "balance tick differs\n";
    if (window.UseEthPriority != free.UseEthPriority || window.UseGsmPriority != free.UseGsmPriority)
        out += "priority ticks differ\n";
    return out;
}

// Cards the window shows in every way its display has: SIMs and the balance
// check on and off, zeros shown as other numbers, the entrance loop with its
// delay, a GSM address of three parts, a list value the list lacks.
std::vector<SettingsEntry_v20> FixtureCards() {
    std::vector<SettingsEntry_v20> cards;
    cards.push_back(RealisticCard(100, 0x01));
    SettingsEntry_v20 c = RealisticCard(101, 0xFF);
    c.UseSim = 2;
    c.BalEnable = 0;  // the phones show empty
    c.RCControl = 0;
    c.BalCritical = 0;
    c.TimeEth = 0;
    c.TimeGsm = 0;
    c.Version = 1;
    c.Flags = kFlagIndicatorOff | kFlagBatteryControlOff | kFlagEthPriority | kFlagGsmPriority;
    SetCardText(c.Ip2Gsm, "1.2.3");
    cards.push_back(c);
    c = RealisticCard(32000, 0xA0);
    c.UseSim = 0;
    c.Cord[0] = 5;
    c.Cord[3] = 6;
    c.Cord[5] = 5;
    c.TimePass = 0;
    c.Flags = 0;
    SetCardText(c.Object, "\xD1\xEA\xEB\xE0\xE4 \xB9 1; \"\xFD\xF2\xE0\xE6\"");  // Склад № 1; "этаж"
    SetCardText(c.Ip1Gsm, "");
    cards.push_back(c);
    c = RealisticCard(319999, 0x0B);
    c.UseSim = 1;
    c.Cord[2] = 9;  // no item of the list
    c.Relay[1] = 9;
    c.KodUoo = 4000000000u;
    cards.push_back(c);
    return cards;
}

class ApplyWindowTest : public TForm1Test {
protected:
    std::filesystem::path In(const char* name) const { return std::filesystem::path(dir.path().toStdString()) / name; }
    void WriteFile(const char* name, const std::string& text) { std::ofstream(In(name), std::ios::binary) << text; }
    QString Cell(int row, int column) {
        return form->cardList().data(form->cardList().index(row - 1, column), Qt::DisplayRole).toString();
    }
    // The next "Загрузить карточки из файла..." answers the model dialog with
    // `choose` (by default the choice it offers) and goes on to the file.
    static void WhenModelDialogOpens(std::function<void(NewCardModelDialog&)> choose = {}) {
        WhenModalOpens<NewCardModelDialog>([choose = std::move(choose)](NewCardModelDialog& dialog) {
            if (choose) choose(dialog);
            dialog.findChild<QPushButton*>("ChooseFileButton")->click();
        });
    }
    // The preview's table as text: one line per row, cells joined with "|".
    static QStringList Table(ApplyPreviewWindow& preview) {
        auto* table = preview.findChild<QTableWidget*>("PreviewTable");
        QStringList rows;
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
            rows << cells.join('|');
        }
        return rows;
    }
};

// The window-free values the apply checks every card with are the window's own.
TEST_F(ApplyWindowTest, FormValuesOfACardAreWhatTheWindowsControlsGive) {
    auto db = std::make_unique<CardTables>();
    const std::vector<SettingsEntry_v20> cards = FixtureCards();
    for (std::size_t i = 0; i < cards.size(); ++i) db->cards[2 * i + 1] = cards[i];
    WriteDatabase(*db);
    StartWindow();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        SelectRow(static_cast<int>(2 * i + 2));
        EnterEditMode();
        const CardFormValues window = form->FormValues();
        const CardFormValues free = CardFormValuesOf(cards[i]);
        EXPECT_TRUE(window == free) << Differences(window, free);
        prompts.answers.push_back(true);  // leaving edit mode asks first
        Press("BitBtn1");
    }
}

// The one deliberate difference: the window drops a pass-through loop behind a
// loop 1 that is no entrance loop; the values keep it, so the test refuses it.
TEST_F(ApplyWindowTest, APassThroughLoopTheWindowWouldDropIsKeptForTheTest) {
    auto db = std::make_unique<CardTables>();
    db->cards[0] = RealisticCard(100, 1);
    db->cards[0].Cord[1] = 6;
    WriteDatabase(*db);
    StartWindow();
    SelectRow(1);
    EXPECT_EQ(form->FormValues().Cord[1], 0);
    EXPECT_EQ(CardFormValuesOf(db->cards[0]).Cord[1], 6);
}

// Cards that a save changes as it stores them: zeros shown as other numbers,
// balance phones of a check that is off, an empty GSM address, texts and bytes
// no box shows, option bits without a box, list values the lists lack.
std::vector<SettingsEntry_v20> CardsTheSaveChanges() {
    std::vector<SettingsEntry_v20> cards = FixtureCards();
    cards[3].KodUoo = 319999;  // a code the save takes
    SettingsEntry_v20 c = RealisticCard(102, 0x0C);
    SetCardText(c.PPPLogin, "user");
    SetCardText(c.PPPPass, "secret");
    c.ImageTail[1] = 0x5A;
    c.Reserved1[0] = 3;
    c.Reserved2[34] = 4;
    c.Flags = kFlagEthPriority | 4 | 0x80;
    c.UseSim = 7;  // neither box ticked
    c.BalEnable = 5;
    c.ZumProf = 4;
    c.Mac[0] = 0x12;
    std::memcpy(c.Remark + 2, "\0tail", 5);  // bytes after the NUL
    c.ProgDate = 44900.5;
    c.ProgID = 0xDC3B;
    c.PrevProgID = 0x0102;
    cards.push_back(c);
    return cards;
}

// What a command stores for a card is what the window stores when it shows
// that card and the operator saves it untouched.
TEST_F(ApplyWindowTest, ACardAsSavedIsWhatTheWindowStoresAfterShowingIt) {
    auto db = std::make_unique<CardTables>();
    const std::vector<SettingsEntry_v20> cards = CardsTheSaveChanges();
    for (std::size_t i = 0; i < cards.size(); ++i) db->cards[2 * i + 1] = cards[i];
    WriteDatabase(*db);
    StartWindow();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        const int slot = static_cast<int>(2 * i + 1);
        SelectRow(slot + 1);
        EnterEditMode();
        Press("BitBtn2");
        ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
        SettingsEntry_v20 expected = CardAsSaved(cards[i]);
        expected.EditDate = kFixedNow;
        const SettingsEntry_v20& saved = form->database().cards[slot];
        for (const CardField& f : AllCardFields()) EXPECT_EQ(FieldJson(saved, f), FieldJson(expected, f)) << f.name;
        EXPECT_EQ(std::memcmp(&saved, &expected, kCardSize), 0);
    }
}

// The window lets the operator choose the card new ones start from, as
// --template does: by code, or the card selected in the list.
TEST_F(ApplyWindowTest, NewCardsStartFromTheCardTheOperatorChooses) {
    auto db = std::make_unique<CardTables>();
    db->cards[0] = RealisticCard(700, 0x70);  // both SIMs, the balance check
    db->cards[1] = RealisticCard(701, 0x71);
    db->cards[1].UseSim = 1;
    db->cards[1].ProgDate = 45000.25;
    db->cards[1].ProgID = 0xDC3B;
    WriteDatabase(*db);  // a template card with no settings at all
    StartWindow();
    WriteFile("new.csv", "KodUoo;NCard;Object;Pin1;Pin2\n100;N100;Склад;1111;2222\n101;N101;Касса;1212;\n");

    // The template card is empty: the dialog offers the selected card, and the
    // preview of the template card says once what is missing.
    SelectRow(2);
    bool offered = false;
    QStringList table;
    WhenModelDialogOpens([&](NewCardModelDialog& dialog) {
        offered = dialog.findChild<QRadioButton*>("SelectedChoice")->isChecked();
        dialog.findChild<QRadioButton*>("TemplateChoice")->setChecked(true);
    });
    WhenModalOpens<ApplyPreviewWindow>([&](ApplyPreviewWindow& preview) {
        table = Table(preview);
        preview.findChild<QPushButton*>("CancelButton")->click();
    });
    prompts.fileNames = {QString::fromStdString(In("new.csv").string())};
    Choose("applyAction");
    EXPECT_TRUE(offered);
    ASSERT_GE(table.size(), 2);
    EXPECT_EQ(table[0],
              "—||ошибка|шаблон БД пуст: выберите карточку-образец или укажите в файле столбцы GateIP1, GateIP2, "
              "Mask, IPLoc, PortLoc, IPRem1, PortRem1, IPRem2, PortRem2\n"
              "в шаблоне БД нет настроек SIM 1, а новые карточки её используют: выберите карточку-образец или "
              "укажите в файле столбцы Ip1Gsm, Port1Gsm, APN1, LoginGsm1, PassGsm1\n"
              "в шаблоне БД нет настроек SIM 2, а новые карточки её используют: выберите карточку-образец или "
              "укажите в файле столбцы Ip2Gsm, Port2Gsm, APN2, LoginGsm2, PassGsm2");
    EXPECT_EQ(table.mid(1), QStringList({"2|100|новая|UseSim: 0 → 3", "3|101|новая|UseSim: 0 → 1"}));

    // A code without a card is said, and the dialog stays; then card 701, by code.
    QString model;
    WhenModelDialogOpens([&](NewCardModelDialog& dialog) {
        auto* code = dialog.findChild<QLineEdit*>("ModelCodeEdit");
        code->setText("999");
        dialog.findChild<QRadioButton*>("CodeChoice")->setChecked(true);
        dialog.findChild<QPushButton*>("ChooseFileButton")->click();
        code->setText("701");
    });
    WhenModalOpens<ApplyPreviewWindow>([&](ApplyPreviewWindow& preview) {
        table = Table(preview);
        model = preview.findChild<QLabel*>("PreviewModel")->text();
        preview.findChild<QPushButton*>("ApplyButton")->click();
    });
    prompts.fileNames = {QString::fromStdString(In("new.csv").string())};
    Choose("applyAction");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Карточки с кодом УО 999 нет в базе.");
    EXPECT_EQ(model, "Новые карточки — по образцу: карточка 701 (N701)");
    // Card 701 uses SIM 1: the row with both PINs puts SIM 2 in use too.
    EXPECT_EQ(table, QStringList({"2|100|новая|UseSim: 1 → 3", "3|101|новая|"}));
    const auto saved = LoadedFile();
    EXPECT_EQ(saved->cards[2].UseSim, 3);
    EXPECT_EQ(saved->cards[3].UseSim, 1);
    EXPECT_EQ(CardText(saved->cards[2].APN1), "internet.mts.ru");
    EXPECT_EQ(double{saved->cards[2].ProgDate}, 0.0);
    EXPECT_EQ(+saved->cards[2].ProgID, 0u);

    // "Отмена" in the dialog asks for no file and changes nothing.
    const std::size_t fileDialogs = prompts.filters.size();
    WhenModalOpens<NewCardModelDialog>(
        [](NewCardModelDialog& dialog) { dialog.findChild<QPushButton*>("CancelButton")->click(); });
    Choose("applyAction");
    EXPECT_EQ(prompts.filters.size(), fileDialogs);
}

TEST_F(ApplyWindowTest, ThePreviewListsProblemsFirstAndCancelChangesNothing) {
    auto db = std::make_unique<CardTables>();
    db->cards[0] = RealisticCard(700, 0x70);
    db->templ = CompanyTemplate();
    WriteDatabase(*db);
    StartWindow();
    std::vector<std::string> lines = NewCardLines(4, 100);
    lines[3] = "103;N103;Магазин;ул. Ленина;3;12;2000;1;2";
    lines.push_back("700;N700;Склад;ул. Ленина;3;1234;4321;1;2");
    lines.push_back("104;;x;y;3;1111;2222;1;2;extra");
    WriteFile("bad.csv", NewCardsCsv(lines));
    prompts.fileNames = {QString::fromStdString(In("bad.csv").string())};
    const std::string before = FileBytes(DatabasePath());

    QStringList table;
    QString summary;
    bool applyEnabled = true;
    WhenModelDialogOpens();
    WhenModalOpens<ApplyPreviewWindow>([&](ApplyPreviewWindow& preview) {
        table = Table(preview);
        summary = preview.findChild<QLabel*>("PreviewSummary")->text();
        applyEnabled = preview.findChild<QPushButton*>("ApplyButton")->isEnabled();
        preview.findChild<QPushButton*>("CancelButton")->click();
    });
    Choose("applyAction");
    EXPECT_EQ(table, QStringList({
                         "5|103|новая|Ошибочные данные в полях: PIN1; *Номера портов должны быть от 5000 до 65535; "
                         "*PIN-коды должны быть 4х-значные",
                         "7|104|ошибка|в строке 10 полей, а в заголовке 9",
                         "2|100|новая|",
                         "3|101|новая|",
                         "4|102|новая|",
                         "6|700|изменена|Object: Магазин №700 → Склад; Address: ул. Ленина, 1 → ул. Ленина; SIM1_ID: "
                         "8970101000000001 → 1; SIM2_ID: 8970102000000002 → 2",
                     }));
    EXPECT_EQ(summary,
              "Ошибок: 2. Пока в файле есть ошибки, ничего не записывается: исправьте файл и загрузите его "
              "снова.");
    EXPECT_FALSE(applyEnabled);
    EXPECT_NE(prompts.filters.at(0).indexOf("*.csv"), -1);
    EXPECT_NE(prompts.filters.at(0).indexOf("*.json"), -1);
    EXPECT_EQ(FileBytes(DatabasePath()), before);
    EXPECT_FALSE(std::filesystem::exists(In(kBackupFileName)));
    EXPECT_TRUE(prompts.messages.empty());
}

// Five hundred new cards through the window; each, opened in edit mode and
// saved as it is, passes the save without a message.
TEST_F(ApplyWindowTest, AGoodFileAppliesAndEveryCardSavesUnchanged) {
    auto db = std::make_unique<CardTables>();
    db->templ = CompanyTemplate();
    WriteDatabase(*db);
    StartWindow();
    WriteFile("good.csv", NewCardsCsv(NewCardLines(500, 100)));
    prompts.fileNames = {QString::fromStdString(In("good.csv").string())};
    QString summary;
    WhenModelDialogOpens();
    WhenModalOpens<ApplyPreviewWindow>([&](ApplyPreviewWindow& preview) {
        summary = preview.findChild<QLabel*>("PreviewSummary")->text();
        preview.findChild<QPushButton*>("ApplyButton")->click();
    });
    Choose("applyAction");
    EXPECT_EQ(summary, "Новых: 500, изменённых: 0, без изменений: 0");
    EXPECT_TRUE(prompts.messages.empty());
    // The list shows them at once, and the file and the backup are written.
    EXPECT_EQ(Cell(1, 1), "100");
    EXPECT_EQ(Cell(500, 1), "599");
    EXPECT_EQ(+LoadedFile()->cards[499].KodUoo, 599u);
    EXPECT_TRUE(std::filesystem::exists(In(kBackupFileName)));

    for (int row = 1; row <= 500; ++row) {
        SelectRow(row);
        EnterEditMode();
        const SettingsEntry_v20 before = form->database().cards[row - 1];
        Press("BitBtn2");
        ASSERT_TRUE(prompts.messages.empty()) << row << ": " << prompts.messages[0].text.toStdString();
        ASSERT_FALSE(form->editMode()) << row;
        // Saved as it was shown: only the change date is new.
        SettingsEntry_v20 after = form->database().cards[row - 1];
        after.EditDate = before.EditDate;
        for (const CardField& f : AllCardFields())
            ASSERT_EQ(FieldJson(after, f), FieldJson(before, f)) << row << " " << f.name;
    }
}

// A device image of `card` for the simulator to send.
std::string DeviceImage(const QString& folder, const SettingsEntry_v20& card) {
    std::uint8_t image[kImageLengthGen2];
    std::uint16_t crc = 0;
    std::mt19937 random(7);
    const int length = BuildDeviceImage(&card, image, &crc, 2, random);
    const std::string path = (folder + QStringLiteral("/field.bin")).toStdString();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image), length);
    return path;
}

TEST_F(ApplyWindowTest, ADeviceWithoutACardBecomesOneThroughCreateCard) {
    auto db = std::make_unique<CardTables>();
    db->cards[0] = RealisticCard(700, 0x70);
    db->cards[1] = RealisticCard(701, 0x71);
    db->cards[3] = RealisticCard(703, 0x73);
    WriteDatabase(*db);
    StartWindow();
    const SettingsEntry_v20 field = RealisticCard(555, 0x55);
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--image", DeviceImage(dir.path(), field)});
    const std::string path = sim.Path();
    form->setDriverFactory([path] { return std::make_unique<SerialCableDriver>(path); });
    SelectRow(2);

    QString result;
    bool offered = false;
    WhenReadBackOpens([&](TForm2& window) {
        result = window.findChild<QLabel*>("CompareResult")->text();
        auto* create = window.findChild<QPushButton*>("CreateCardButton");
        offered = create->isVisible();
        create->click();
    });
    Press("SpeedButton1");
    ASSERT_TRUE(WaitUntil([&] { return !form->readRunning() && form->readThread() == nullptr; }));
    EXPECT_EQ(result, "Карточки с кодом 555 нет в базе");
    EXPECT_TRUE(offered);
    // Edit mode on a new card in the first free slot, filled with what the device holds.
    EXPECT_TRUE(form->editMode());
    EXPECT_EQ(form->selectedSlot(), 2);
    EXPECT_EQ(Text("CodeUoo"), "555");
    EXPECT_EQ(Text("Mac6"), "55");
    EXPECT_EQ(Text("Pin2Edit"), "4321");
    EXPECT_EQ(Text("NCardEdit"), "");
    EXPECT_TRUE(prompts.messages.empty());

    // The operator adds the texts and saves: the normal save and its tests.
    Press("BitBtn2");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.indexOf("Номер карточки"), -1);
    prompts.messages.clear();
    Set("NCardEdit", "N555");
    Set("Edit1", "Склад");
    Press("BitBtn2");
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    EXPECT_FALSE(form->editMode());
    const SettingsEntry_v20 saved = LoadedFile()->cards[2];
    EXPECT_EQ(std::memcmp(&saved, &field, kDeviceSettingsSize), 0);
    EXPECT_EQ(CardText(saved.NCard), "N555");
    EXPECT_EQ(saved.UseSim, 3);
    EXPECT_EQ(saved.Version, 2);

    // Now the code has a card: no offer.
    SimProcess again(UOO9KT_SIM_PATH, {"--no-pacing", "--image", DeviceImage(dir.path(), field)});
    const std::string againPath = again.Path();
    form->setDriverFactory([againPath] { return std::make_unique<SerialCableDriver>(againPath); });
    WhenReadBackOpens([&](TForm2& window) {
        offered = window.findChild<QPushButton*>("CreateCardButton")->isVisible();
        window.findChild<QPushButton*>("Button1")->click();
    });
    Press("SpeedButton1");
    ASSERT_TRUE(WaitUntil([&] { return !form->readRunning() && form->readThread() == nullptr; }));
    EXPECT_FALSE(offered);
    EXPECT_FALSE(form->editMode());
}

}  // namespace
