// Pictures of both windows for the reviewer's eye: written only when
// UOO9KT_SCREENSHOTS names a folder, skipped otherwise.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QPainter>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QHeaderView>
#include <cstring>
#include <fstream>

#include "db/card/cp1251.h"
#include "db/card/day_count.h"
#include "editor/bulk/apply_preview_window.h"
#include "editor/bulk/new_card_model_dialog.h"
#include "db/history/history_file.h"
#include "editor/history/history_window.h"
#include "editor/main_window/card_list_model.h"
#include "editor/read_back/tform2.h"
#include "support/card_files.h"
#include "support/run_process.h"
#include "tform1_fixture.h"

namespace {

// Puts the editor's windows into chosen states and saves pictures of them as PNG files in the
// folder an environment variable names; one test prints PDFs and has an outside program turn them
// into pages. Each test fills its card tables, writes them to disk, adds journal entries where it
// needs them, and then starts the window, which reads what was written. Modal dialogs are pictured
// from callbacks registered before the action that opens them. The assertions mostly make sure
// that a state has been reached before it is pictured; how it looks is left to a person.
QString ShotFolder() { return qEnvironmentVariable("UOO9KT_SCREENSHOTS"); }

class ScreenshotTest : public TForm1Test {
protected:
    // The skip returns before the base SetUp, and GoogleTest then leaves out the test body but
    // still calls TearDown, so a TearDown must not count on a started window.
    void SetUp() override {
        if (ShotFolder().isEmpty()) GTEST_SKIP() << "UOO9KT_SCREENSHOTS not set";
        TForm1Test::SetUp();
    }
    // Static, so the dialog callbacks can call it without capturing the test. The assertion
    // returns from Save alone: a picture that cannot be written fails the test, yet the caller
    // goes on to its next one.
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
    // Rows count from 1 and slots from 0, so this shows cards[0].
    SelectRow(1);
    Save(*form, "tform1");
    W<QTabWidget>("PageControl1")->setCurrentIndex(1);
    Save(*form, "tform1_balance");

    TForm2 readBack;
    std::uint8_t block[kSettingsSize];
    // A read-back block has the layout of the first kSettingsSize bytes of a card record, so a
    // plain copy from the record's start makes one. The two bytes set below must come after it, or
    // the copy would overwrite them.
    std::memcpy(block, &db->cards[0], kSettingsSize);
    block[356] = 0x83;
    block[357] = 0xB7;
    readBack.ShowReadBack(block, 2);
    readBack.show();
    Save(readBack, "tform2");

    QMenu* printMenu = W<QToolButton>("PrintBtn")->menu();
    // popup() returns at once, where exec() would block until the menu closed and leave no moment
    // for the picture.
    printMenu->popup(W<QToolButton>("PrintBtn")->mapToGlobal(QPoint(0, 26)));
    Save(*printMenu, "tform1_print_menu");
    printMenu->hide();
}

// The printouts as pages: a full card's sheet with its secrets, and the list
// of a small fleet in every state.
TEST_F(ScreenshotTest, CardSheetAndVisitListPages) {
    auto db = std::make_unique<CardTables>();
    db->cards[0] = DistinctCard();
    // Starts at 1 to keep the full card in slot 0. The codes run from 1037 (i = 1) to 2443 (i =
    // 39), with no repeats.
    for (int i = 1; i < 40; ++i) {
        db->cards[i] = RealisticCard(1000 + 37 * i, std::uint8_t(i));
        // Gives a valid date for each i: the day stays within 1 to 28, which February has too, and
        // the minute stays below 60. For i = 13 it is 14 February 2024, 09:13.
        db->cards[i].EditDate = DayCountFromLocal({2024, 1 + i % 12, 1 + i % 28, 9, i, 0, 0});
        // Dates are day counts, so these are whole days: cards 1, 4, 7 and so on were programmed
        // three days before their last edit, cards 2, 5, 8 one day after it. The others keep the
        // ProgDate RealisticCard gave them.
        if (i % 3 == 1) db->cards[i].ProgDate = db->cards[i].EditDate - 3;
        if (i % 3 == 2) db->cards[i].ProgDate = db->cards[i].EditDate + 1;
    }
    // "Торговый центр «Северный», павильон 12, склад за охраной"
    SetCardText(db->cards[4].Object,
                "\xD2\xEE\xF0\xE3\xEE\xE2\xFB\xE9 \xF6\xE5\xED\xF2\xF0 "
                "\xAB\xD1\xE5\xE2\xE5\xF0\xED\xFB\xE9\xBB, "
                "\xEF\xE0\xE2\xE8\xEB\xFC\xEE\xED 12, \xF1\xEA\xEB\xE0\xE4 "
                "\xE7\xE0 \xEE\xF5\xF0\xE0\xED\xEE\xE9");
    WriteDatabase(*db);
    StartWindow();
    // Comes before the printing, so that the sheet is made with the secrets switched on.
    W<QAction>("secretsAction")->trigger();
    const QString sheet = ShotFolder() + "/sheet.pdf";
    const QString visits = ShotFolder() + "/visits.pdf";
    // The prompts hand out these names from the front, so the order must match the two actions
    // below; swapped, the sheet would be saved as visits.pdf.
    prompts.fileNames = {sheet, visits};
    Choose("pdfAction");
    Choose("visitsAction");
    // One message for each saved document. Fatal, because the next line indexes the second
    // message.
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_TRUE(prompts.messages[1].text.startsWith("Файл PDF сохранён: /")) << prompts.messages[1].text.toStdString();
    for (const QString& pdf : {sheet, visits}) {
        // chopped(4) takes off ".pdf", and pdftoppm adds a page number and its own extension to
        // what is left: sheet.pdf becomes sheet-1.png and so on, at 100 dots per inch.
        const ProcessResult r =
            RunProcess("/usr/bin/pdftoppm", {"-png", "-r", "100", pdf.toStdString(), pdf.chopped(4).toStdString()});
        EXPECT_EQ(r.status, 0) << r.err;
    }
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
    // The sixth field is 12, where the replaced rows below have four digits, such as 1007.
    lines[4] = "104;N104;Магазин №4;ул. Ленина, 4;3;12;2004;89701014;89701024";
    lines[7] = "900;N107;Магазин №7;ул. Ленина, 7;3;1007;2007;89701017;89701027";
    // Takes the code 101, which the row numbered 1 already has, so the file itself holds a
    // duplicate.
    lines[9] = "101;N109;Магазин №9;ул. Ленина, 9;3;1009;2009;89701019;89701029";
    // The code 700 belongs to the card already in slot 0, so this row clashes with the database
    // and not with another row.
    lines.push_back("700;N700;Склад;ул. Ленина, 1;3;1234;4321;8970101000000001;8970102000000002");
    const QString file = dir.filePath("cards.csv");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the dialog reads it.
    std::ofstream(file.toStdString(), std::ios::binary) << NewCardsCsv(lines);
    prompts.fileNames = {file};
    // Registered before Choose, which does not return while the dialog is open. The click takes
    // the queued file name and leads on to the preview, whose callback must be waiting by then.
    WhenModalOpens<NewCardModelDialog>([](NewCardModelDialog& dialog) {
        Save(dialog, "apply_model_dialog");
        dialog.findChild<QPushButton*>("ChooseFileButton")->click();
    });
    WhenModalOpens<ApplyPreviewWindow>([](ApplyPreviewWindow& preview) {
        Save(preview, "apply_preview");
        // Closes the preview without applying it, which also lets Choose return.
        preview.findChild<QPushButton*>("CancelButton")->click();
    });
    Choose("applyAction");

    // New cards from a card of one SIM: the rows' second PINs put SIM 2 in use
    // and the row's zero interval is stored as the window shows it.
    const QString adjusted = dir.filePath("adjusted.csv");
    // Three rows, three cases: 200 leaves Pin2 and RCControl empty, 201 brings a second PIN, 202
    // has an interval of 0.
    std::ofstream(adjusted.toStdString(), std::ios::binary)
        << "KodUoo;NCard;Object;Pin1;Pin2;RCControl\n"
           "200;N200;Магазин №1;1111;;\n201;N201;Магазин №2;1212;2121;\n202;N202;Магазин №3;1313;;0\n";
    db->cards[0].UseSim = 1;
    // The running window holds its database, so it has to go before the file is rewritten; the
    // window started next then reads the changed card.
    form.reset();
    WriteDatabase(*db);
    StartWindow();
    form->show();
    // The dialog's "selected" choice takes its model from the selected card, so the one-SIM card
    // in slot 0 is selected before the action runs.
    SelectRow(1);
    prompts.fileNames = {adjusted};
    WhenModalOpens<NewCardModelDialog>([](NewCardModelDialog& dialog) {
        dialog.findChild<QRadioButton*>("SelectedChoice")->setChecked(true);
        Save(dialog, "apply_model_dialog_selected");
        dialog.findChild<QPushButton*>("ChooseFileButton")->click();
    });
    WhenModalOpens<ApplyPreviewWindow>([](ApplyPreviewWindow& preview) {
        Save(preview, "apply_preview_adjusted");
        preview.findChild<QPushButton*>("CancelButton")->click();
    });
    Choose("applyAction");

    // A new database: its template card lacks what the rows leave to it, said once.
    const QString minimal = dir.filePath("minimal.csv");
    // Only three fields follow the code, so the rest has to come from the template. Row 301 also
    // has a two-digit PIN between two rows with four digits.
    std::ofstream(minimal.toStdString(), std::ios::binary)
        << "KodUoo;NCard;Object;Pin1\n300;N300;Склад;1111\n301;N301;Касса;12\n302;N302;Офис;2222\n";
    form.reset();
    // Tables straight from the constructor: no cards and an untouched template. The temporary
    // lives until the call returns.
    WriteDatabase(*std::make_unique<CardTables>());
    StartWindow();
    form->show();
    prompts.fileNames = {minimal};
    WhenModalOpens<NewCardModelDialog>([](NewCardModelDialog& dialog) {
        Save(dialog, "apply_model_dialog_empty_template");
        dialog.findChild<QPushButton*>("ChooseFileButton")->click();
    });
    WhenModalOpens<ApplyPreviewWindow>([](ApplyPreviewWindow& preview) {
        Save(preview, "apply_preview_empty_template");
        preview.findChild<QPushButton*>("CancelButton")->click();
    });
    Choose("applyAction");

    // A device whose code has no card: the read-back window offers one.
    TForm2 readBack;
    std::uint8_t block[kSettingsSize];
    const SettingsEntry_v20 field = RealisticCard(555, 0x55);
    std::memcpy(block, &field, kSettingsSize);
    // The tables searched are those of `db`, where slot 0 holds code 700, and not the empty
    // database the window has open. Code 555 is in neither. The first test leaves this argument
    // out and gets no such offer to picture.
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
        // Three cases in turn against the edit at 45000.5: slots 0, 3 and 6 have no programming
        // date, slots 1, 4 and 7 were programmed a day after the edit, slots 2 and 5 a day before
        // it.
        db->cards[slot].ProgDate = slot % 3 == 0 ? 0.0 : slot % 3 == 1 ? 45001.5 : 44999.5;
    }
    WriteDatabase(*db);
    StartWindow();
    form->show();
    SelectRow(2);
    // The full list is pictured before the filter is clicked, so the two pictures can be compared.
    Save(*form, "tform1_states");
    W<QCheckBox>("StaleFilterBox")->click();
    Save(*form, "tform1_filter");
}

// A programmed card whose object was renamed since, its row's tool tip shown:
// the journal's run says the device needs nothing.
TEST_F(ScreenshotTest, TheToolTipOfACardChangedOutsideTheImage) {
    auto db = std::make_unique<CardTables>();
    for (int slot = 0; slot < 6; ++slot) {
        db->cards[slot] = RealisticCard(700 + slot, static_cast<std::uint8_t>(slot));
        db->cards[slot].ProgDate = 45000.5;
        // Slot 1 was edited two days after its programming, the others a quarter of a day before
        // it.
        db->cards[slot].EditDate = slot == 1 ? 45002.5 : 45000.25;
    }
    // The journal entries are built from the cards as they stand here. The changes to slots 1 and
    // 3 must stay below this loop, or the journal would record the changed cards as the programmed
    // ones and show no difference.
    std::vector<HistoryEntry> runs;
    for (int slot = 0; slot < 6; ++slot)
        runs.push_back(ProgramEntry({"2023-03-15T12:00:00+03:00", "ivanov", "pult-2", "2.15"}, slot, db->cards[slot],
                                    db->cards[slot]));
    SetCardText(db->cards[1].Object, "\xD1\xEA\xEB\xE0\xE4 \xB9 2");  // "Склад № 2", renamed since
    db->cards[3].EditDate = 45002.5;
    // Flipping the lowest bit gives a different value whatever the byte held. Slot 3 has the same
    // dates as slot 1, so the two rows show that the kind of change decides, not the date.
    db->cards[3].PortLoc[1] ^= 1;  // a change the device would get
    WriteDatabase(*db);
    ASSERT_TRUE(AppendHistory("ProgInfo_20.9KT.history", runs));
    StartWindow();
    form->show();
    auto* grid = W<QTableView>("SetsGrid");
    // By its dates alone slot 1 looks changed since programming (45002.5 against 45000.5). The
    // state turns to Programmed once the journal has been read, so the picture has to wait for it.
    ASSERT_TRUE(WaitUntil([&] { return form->cardList().State(1) == DeviceState::Programmed; }));
    SelectRow(2);
    // visualRect answers in viewport coordinates, so the point is mapped through the viewport and
    // not through the grid, whose headers would shift it.
    const QRect cell = grid->visualRect(grid->model()->index(1, 2));
    const QPoint at = grid->viewport()->mapToGlobal(cell.center());
    // Shown by a direct call with the model's own text, so no mouse pointer has to rest on the
    // cell.
    QToolTip::showText(at, grid->model()->data(grid->model()->index(1, 2), Qt::ToolTipRole).toString(),
                       grid->viewport());
    QWidget* tip = nullptr;
    // The tip's class is private to Qt, so it is looked for by class name among the top-level
    // windows. The assertion also guards the uses of `tip` below.
    ASSERT_TRUE(WaitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
        return tip != nullptr;
    }));
    // The tool tip is a window of its own: drawn onto the main window where it stands.
    QPixmap shot = form->grab();
    QPainter painter(&shot);
    // The difference of the two global origins is the tip's place inside the picture: a window at
    // (100, 50) and a tip at (340, 210) give (240, 160).
    painter.drawPixmap(tip->mapToGlobal(QPoint(0, 0)) - form->mapToGlobal(QPoint(0, 0)), tip->grab());
    painter.end();
    ASSERT_TRUE(shot.save(ShotFolder() + "/tform1_state_tooltip.png"));
}

// A card saved, programmed and changed again: the window's button, and the
// history window with its entries and the change since programming.
TEST_F(ScreenshotTest, HistoryWindow) {
    auto db = std::make_unique<CardTables>();
    // The copies form a chain, each made from the one before and then altered, so two neighbours
    // differ just in the fields set between them. The edit dates and programming date follow it:
    // programmed a day after creation, changed a day after that.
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
    // Entries go in oldest first, and the card after one entry is the card before the next: empty,
    // first, created, programmed, changed. The last equals the card in the database.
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

    // Has the main window as its parent but lives on the stack: it is destroyed at the end of the
    // test, before `form`, and so takes itself off the parent's list of children.
    HistoryWindow history(form->database().HistoryPath(), changed, form.get());
    history.show();
    // The journal arrives through the event loop, so events must be run here. The count bounds the
    // wait, and the assertion below reports a load that did not finish.
    for (int i = 0; i < 500 && !history.loaded(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(history.loaded());
    Save(history, "history");
}

// A device that did not match its card when the line checked it: its row's
// mark and tool tip in the list, and its history with the check.
TEST_F(ScreenshotTest, ACardWhoseDeviceFailedItsCheck) {
    auto db = std::make_unique<CardTables>();
    for (int slot = 0; slot < 6; ++slot) {
        db->cards[slot] = RealisticCard(700 + slot, static_cast<std::uint8_t>(slot));
        db->cards[slot].EditDate = 45000.25;
        db->cards[slot].ProgDate = slot == 4 ? 0.0 : 45000.5;
    }
    db->cards[5].EditDate = 45002.5;
    // Set before the run's entry is built, so that the entry carries the same ProgID the check
    // entry names.
    db->cards[1].ProgID = 0x3F2A;
    const HistoryStamp stamp{"2026-12-16T11:02:14+03:00", "ivanov", "pult-2", "2.15"};
    HistoryEntry run =
        ProgramEntry({"2026-12-16T11:02:10+03:00", "ivanov", "pult-2", "2.15"}, 1, db->cards[1], db->cards[1]);
    // The run leaves its check open, and the entry written with it, stamped four seconds later,
    // brings the result. That entry names slot 1, code 701 (700 + 1) and the ProgID set above.
    run.check = CheckResult::Pending;
    WriteDatabase(*db);
    ASSERT_TRUE(AppendHistory("ProgInfo_20.9KT.history", {run, CheckEntry(stamp, 1, 701, 0x3F2A, CheckResult::Differed,
                                                                          {"IPLoc", "PortLoc", "Pin1"})}));
    StartWindow();
    form->show();
    auto* grid = W<QTableView>("SetsGrid");
    ASSERT_TRUE(WaitUntil([&] { return form->cardList().State(1) == DeviceState::VerifyFailed; }));
    SelectRow(2);
    const QRect cell = grid->visualRect(grid->model()->index(1, 2));
    const QPoint at = grid->viewport()->mapToGlobal(cell.center());
    QToolTip::showText(at, grid->model()->data(grid->model()->index(1, 2), Qt::ToolTipRole).toString(),
                       grid->viewport());
    QWidget* tip = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
        return tip != nullptr;
    }));
    QPixmap shot = form->grab();
    QPainter painter(&shot);
    painter.drawPixmap(tip->mapToGlobal(QPoint(0, 0)) - form->mapToGlobal(QPoint(0, 0)), tip->grab());
    painter.end();
    ASSERT_TRUE(shot.save(ShotFolder() + "/tform1_verify_failed.png"));
    // The tip is a window of the application and would otherwise stay up while the history window
    // is shown.
    QToolTip::hideText();

    HistoryWindow history(form->database().HistoryPath(), db->cards[1], form.get());
    history.show();
    for (int i = 0; i < 500 && !history.loaded(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(history.loaded());
    QApplication::processEvents();  // the layout after the texts the journal brought
    Save(history, "history_verify_failed");
}

// The main window maximised over a full database: the card list takes the
// screen's height and width, the card keeps its place beneath it. A screen of
// the size of an operator's comes with QT_QPA_PLATFORM=offscreen:configfile=…
TEST_F(ScreenshotTest, MainWindowMaximisedWithAFullDatabase) {
    auto db = std::make_unique<CardTables>();
    for (int slot = 0; slot < kCardSlots; ++slot) {
        SettingsEntry_v20& card = db->cards[static_cast<std::size_t>(slot)];
        // Codes run from 10000 up without repeats. The second argument is cut to a byte, so it
        // starts again from 0 at slot 256.
        card = RealisticCard(10000 + static_cast<std::uint32_t>(slot), static_cast<std::uint8_t>(slot));
        if (slot % 3 != 0) card.ProgDate = card.EditDate + 1;
    }
    WriteDatabase(*db);
    StartWindow();
    form->showMaximized();
    // The device states of the full list are read after the window is up; a picture taken sooner
    // could show rows without them.
    ASSERT_TRUE(WaitUntil([&] { return form->cardList().DevicesRead(); }));
    SelectRow(2);
    QApplication::processEvents();
    Save(*form, "tform1_maximised");
}

// The history of a card with long texts: values wider than their columns, and
// one of them read whole in its tool tip.
TEST_F(ScreenshotTest, HistoryWindowWithLongTexts) {
    auto db = std::make_unique<CardTables>();
    SettingsEntry_v20 before = RealisticCard(777, 0x10);
    SettingsEntry_v20 after = before;
    // Dereferencing the result needs a text that converts: Cyrillic letters and the quotation
    // marks « and » all exist in code page 1251.
    SetCardText(before.Object, *Utf8ToCp1251("Торговый центр «Галерея», корпус 2, этаж 3, помещение 17"));
    SetCardText(after.Object, *Utf8ToCp1251("ТЦ «Галерея», корп. 2, эт. 3, пом. 17 (вход со двора, код 4512)"));
    SetCardText(after.Address, *Utf8ToCp1251("г. Екатеринбург, ул. Малышева, д. 128, строение 4, подъезд 2"));
    db->cards[0] = after;
    WriteDatabase(*db);
    const HistoryStamp stamp{"2026-12-16T10:20:30+03:00", "petrova-operator", "pult-dispatch-centre-2", "2.15"};
    ASSERT_TRUE(
        AppendHistory("ProgInfo_20.9KT.history", {CardChangeEntry(HistoryAction::Save, stamp, 0, before, after)}));
    StartWindow();
    HistoryWindow history(form->database().HistoryPath(), after, form.get());
    history.show();
    for (int i = 0; i < 500 && !history.loaded(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(history.loaded());
    auto* entries = history.findChild<QTreeWidget*>("HistoryEntries");
    QTreeWidgetItem* named = nullptr;
    // Finds the row by the text in column 3, so the test does not depend on the order in which the
    // window lists the changes.
    for (int i = 0; i < entries->topLevelItemCount(); ++i)
        if (entries->topLevelItem(i)->text(3) == "Наименование объекта") named = entries->topLevelItem(i);
    ASSERT_NE(named, nullptr);
    // The item's rectangle spans the columns; moving its left edge by the start of column 4 makes
    // topLeft() the corner of that cell. The offset of (20, 8) below then puts the tip inside it.
    const QRect cell = entries->visualItemRect(named).adjusted(entries->header()->sectionPosition(4), 0, 0, 0);
    QToolTip::showText(entries->viewport()->mapToGlobal(cell.topLeft() + QPoint(20, 8)), named->toolTip(4),
                       entries->viewport());
    QWidget* tip = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
        return tip != nullptr;
    }));
    QPixmap shot = history.grab();
    QPainter painter(&shot);
    painter.drawPixmap(tip->mapToGlobal(QPoint(0, 0)) - history.mapToGlobal(QPoint(0, 0)), tip->grab());
    painter.end();
    ASSERT_TRUE(shot.save(ShotFolder() + "/history_long_texts.png"));
    QToolTip::hideText();
}

}  // namespace
