// Edit mode on and off, the cancel question, delete and closing.
#include <QPushButton>
#include <cstring>

#include "db/storage/card_file.h"
#include "editor/main_window/card_list_model.h"
#include "tform1_fixture.h"

// Three used cards sit side by side in slots 3 to 5 (rows 4 to 6), so a test can tell a change to
// one from a change to its neighbours. SetUp only writes the file; each test opens the window
// itself, and db stays as the reference copy to compare with.
class EditModeTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        db.cards[3] = RealisticCard(300, 0x53);
        db.cards[4] = RealisticCard(400, 0x54);
        db.cards[5] = RealisticCard(500, 0x55);
        db.templ = MakeTemplateCard(db.cards[5]);
        // 7000 differs from the 6001 of the used cards, so a PortLoc box reading 7000 shows that
        // the template is on display.
        SetPort(db.templ.PortLoc, 7000);
        WriteDatabase(db);
    }
    CardTables db;
};

TEST_F(EditModeTest, EditModeSwitchesTheWindowBothWays) {
    StartWindow();
    SelectRow(4);
    EnterEditMode();
    EXPECT_TRUE(form->editMode());
    for (const char* on : {"Edit1", "CodeUoo", "Cord1", "Pin1Edit", "RCControl", "balCritical", "RelayComboBox2",
                           "BitBtn2", "BitBtn3", "BitBtn1"})
        EXPECT_TRUE(Enabled(on)) << on;
    for (const char* off :
         {"ProgBtn", "SpeedButton1", "SetsGrid", "dbActionsBtn", "SearchEdit", "SpeedButton3", "PrintBtn"})
        EXPECT_FALSE(Enabled(off)) << off;
    EXPECT_EQ(W<QPushButton>("BitBtn1")->text(), QString("Отменить редактирование"));
    EXPECT_EQ(Text("PortLoc"), QString("6001"));  // a slot in use keeps its port

    // The answer has to be queued before the press, because the question is asked and answered
    // within it.
    prompts.answers = {true};
    Press("BitBtn1");
    EXPECT_FALSE(form->editMode());
    EXPECT_FALSE(Enabled("Edit1"));
    EXPECT_TRUE(Enabled("SetsGrid"));
    EXPECT_EQ(W<QPushButton>("BitBtn1")->text(), QString("Включить редактирование"));
}

TEST_F(EditModeTest, NewCardGetsARandomLocalPortUnlessTheTemplateSaysZero) {
    StartWindow();
    SelectRow(10);
    EXPECT_EQ(Text("PortLoc"), QString("7000"));
    EnterEditMode();
    const int port = Text("PortLoc").toInt();
    // The drawn port lies in 6001 to 63999, both ends included.
    EXPECT_GE(port, 6001);
    EXPECT_LT(port, 64000);

    // An all-empty template has port 0. It is replaced before row 11 is shown, so that slot takes
    // the 0 and edit mode leaves it alone.
    form->database().templ = EmptyCard();
    prompts.answers = {true};
    Press("BitBtn1");
    SelectRow(11);
    EnterEditMode();
    EXPECT_EQ(Text("PortLoc"), QString("0"));
}

TEST_F(EditModeTest, CancelQuestionNoKeepsEditsYesRestoresTheCard) {
    StartWindow();
    SelectRow(4);
    EnterEditMode();
    Set("Edit1", "edited");
    prompts.answers = {false};
    Press("BitBtn1");
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].caption, QString("Внимание"));
    EXPECT_EQ(prompts.questions[0].text, QString("Все изменения будут утеряны. Отменить редактирование?"));
    EXPECT_TRUE(form->editMode());
    EXPECT_EQ(Text("Edit1"), QString("edited"));

    prompts.answers = {true};
    Press("BitBtn1");
    EXPECT_FALSE(form->editMode());
    EXPECT_EQ(Text("Edit1"), QString("Магазин №300"));
}

TEST_F(EditModeTest, DeleteEmptiesTheSlotAndWritesTheFileAtOnce) {
    StartWindow();
    SelectRow(5);
    EnterEditMode();
    prompts.answers = {false};
    Press("BitBtn3");
    EXPECT_TRUE(form->editMode());
    // A refused delete leaves both the slot and edit mode as they were.
    EXPECT_TRUE(IsSlotInUse(form->database().cards[4]));

    prompts.answers = {true};
    Press("BitBtn3");
    EXPECT_EQ(prompts.questions.back().text, QString("Вы точно хотите удалить запись безвозвратно?"));
    EXPECT_FALSE(form->editMode());
    const SettingsEntry_v20 zero = EmptyCard();
    // The whole record is compared byte for byte, so no remnant of the deleted card may stay in a
    // field the form does not show.
    EXPECT_EQ(std::memcmp(&form->database().cards[4], &zero, sizeof zero), 0);
    EXPECT_TRUE(form->cardList().Cell(4, 1).isEmpty());
    // The neighbours keep their rows: deleting blanks a slot and does not shift the later cards
    // up.
    EXPECT_EQ(form->cardList().Cell(3, 1), QString("300"));
    EXPECT_EQ(form->cardList().Cell(5, 1), QString("500"));
    EXPECT_TRUE(Text("CodeUoo").isEmpty());  // the template is shown
    EXPECT_EQ(Text("PortLoc"), QString("7000"));

    // The file is read while the window is still open, so the delete itself must have written it.
    const std::unique_ptr<CardTables> file = LoadedFile();
    EXPECT_FALSE(IsSlotInUse(file->cards[4]));
    EXPECT_TRUE(IsSlotInUse(file->cards[3]));
    EXPECT_EQ(std::memcmp(&file->templ, &db.templ, sizeof db.templ), 0);
    // Only the save button sets this flag in these tests, and the next test shows that it decides
    // whether closing writes the file.
    EXPECT_FALSE(form->cardSaved());
}

TEST_F(EditModeTest, ClosingWritesTheFileOnlyAfterASave) {
    StartWindow();
    // With the file removed first, its mere existence after closing tells whether it was written.
    std::filesystem::remove(DatabasePath());
    Press("ExitBtn");
    EXPECT_FALSE(std::filesystem::exists(DatabasePath()));

    // The first window has to be gone before the file is replaced and a second one opens on it.
    form.reset();
    WriteDatabase(db);
    StartWindow();
    SelectRow(4);
    EnterEditMode();
    Press("BitBtn2");
    // The streamed text is evaluated only when the assertion fails, and then messages[0] does
    // exist.
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    ASSERT_TRUE(form->cardSaved());
    std::filesystem::remove(DatabasePath());
    Press("ExitBtn");
    EXPECT_TRUE(std::filesystem::exists(DatabasePath()));
}
