// The search box: incremental from the top, Enter steps on and wraps, cells
// before fields, case rules and the placeholder.
#include <QFocusEvent>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "tform1_fixture.h"

namespace {

SettingsEntry_v20 Named(std::uint32_t code, const char* object1251) {
    SettingsEntry_v20 card = RealisticCard(code, static_cast<std::uint8_t>(code));
    SetCardText(card.Object, object1251);
    SetCardText(card.SIM1_ID, "");
    SetCardText(card.SIM2_ID, "");
    SetCardText(card.PUK1, "");
    SetCardText(card.PUK2, "");
    SetCardText(card.Number1, "");
    SetCardText(card.Number2, "");
    return card;
}

}  // namespace

class SearchTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        auto db = std::make_unique<CardTables>();                  // 7 MB: not on the stack
        db->cards[0] = Named(10, "\xCC\xE0\xE3\xE0\xE7\xE8\xED");  // Магазин
        db->cards[2] = Named(11, "\xCF\xEE\xF7\xF2\xE0");          // Почта
        SetCardText(db->cards[2].SIM2_ID, "XYZ-77");
        db->cards[3] = Named(12, "\xC0\xCF\xD2\xC5\xCA\xC0");     // АПТЕКА
        db->cards[6] = Named(13, "\xD1\xEA\xEB\xE0\xE4 xyz-77");  // Склад xyz-77
        db->cards[7] = Named(14, "\xE0\xEF\xF2\xE5\xEA\xE0 2");   // аптека 2
        db->cards[8] = Named(15, "\xC1\xE0\xED\xEA");             // Банк
        SetCardText(db->cards[8].Number2, "89995550000");
        db->cards[9] = Named(16, "\xD8\xEA\xEE\xEB\xE0");  // Школа
        SetCardText(db->cards[9].PUK1, "Qwerty");
        WriteDatabase(*db);
        StartWindow();
        edit = W<QLineEdit>("SearchEdit");
    }
    void Type(const QString& text) {
        edit->selectAll();
        TypeInto(edit, text);
    }
    void Enter() { QTest::keyClick(edit, Qt::Key_Return); }
    int Row() { return form->selectedSlot() + 1; }
    QLineEdit* edit = nullptr;
};

TEST_F(SearchTest, TypingFindsFromTheTopIgnoringCaseInCells) {
    Type("аптека");
    EXPECT_EQ(Row(), 4);
    EXPECT_EQ(form->searchRow(), 4);
    EXPECT_EQ(Text("CodeUoo"), QString("12"));
}

TEST_F(SearchTest, EnterStepsToTheNextMatchAndWrapsToTheTop) {
    Type("аптека");
    Enter();
    EXPECT_EQ(Row(), 8);
    Enter();
    EXPECT_EQ(Row(), 4);
    W<QToolButton>("SpeedButton3")->click();
    EXPECT_EQ(Row(), 8);
}

TEST_F(SearchTest, TheSelectedRowIsACandidateWhenTyping) {
    SelectRow(4);
    Type("апт");
    EXPECT_EQ(Row(), 4);
}

TEST_F(SearchTest, OnlyMatchLeavesTheSelectionWhereItIs) {
    Type("Банк");
    EXPECT_EQ(Row(), 9);
    Enter();
    EXPECT_EQ(Row(), 9);
    EXPECT_EQ(form->searchRow(), 9);
}

TEST_F(SearchTest, CellsAnywhereComeBeforeFieldsNearer) {
    Type("XYZ-77");  // SIM 2 of row 3, object of row 7
    EXPECT_EQ(Row(), 7);
    Enter();  // no further cell: the fields after row 7, then cells and fields from the top
    EXPECT_EQ(Row(), 3);
}

TEST_F(SearchTest, FieldsCompareWithCase) {
    Type("qwerty");
    EXPECT_EQ(Row(), 1);  // nothing found: the selection stays
    EXPECT_EQ(form->searchRow(), 0);
    Type("Qwerty");
    EXPECT_EQ(Row(), 10);
    Type("5550000");
    EXPECT_EQ(Row(), 9);
}

TEST_F(SearchTest, ClickingARowMovesTheStartingPoint) {
    Type("аптека");
    SelectRow(6);
    Enter();
    EXPECT_EQ(Row(), 8);
}

// A click on the row already selected still makes it the starting point of the
// next search, after a search that found nothing had put it back to the top.
TEST_F(SearchTest, ClickingTheSelectedRowAgainMovesTheStartingPointToIt) {
    Type("аптека");
    ASSERT_EQ(Row(), 4);
    Type("жжж");
    ASSERT_EQ(form->searchRow(), 0);
    ASSERT_EQ(Row(), 4);
    auto* grid = W<QTableView>("SetsGrid");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->currentIndex()).center());
    EXPECT_EQ(form->searchRow(), 4);
}

TEST_F(SearchTest, LeavingAnEmptyBoxPutsThePlaceholderAndSearchesForIt) {
    SelectRow(5);
    edit->setFocus();
    edit->clear();
    EXPECT_EQ(Row(), 5);  // an empty text finds nothing
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &leave);
    EXPECT_EQ(edit->text(), QString("(Поиск...)"));
    EXPECT_EQ(form->searchRow(), 0);
    EXPECT_EQ(Row(), 5);
}

TEST_F(SearchTest, ClickSelectsTheWholeText) {
    edit->setText("Банк");
    QTest::mouseClick(edit, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->selectedText(), QString("Банк"));
}

TEST_F(SearchTest, FocusMovingToTheListLeavesTheBoxAndAClickSelectsItsText) {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), 5000));
    QTest::mouseClick(edit, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), QString("(Поиск)"));

    edit->clear();
    W<QTableView>("SetsGrid")->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(edit->text(), QString("(Поиск...)"));
}

// Only the box's own text is green: its context menu (Cut, Copy, ...) keeps
// the colours of every other menu.
TEST_F(SearchTest, ThePlaceholderColourStaysInTheBox) {
    auto* box = W<QLineEdit>("SearchEdit");
    box->ensurePolished();
    EXPECT_EQ(box->palette().color(QPalette::Text), QColor("green"));
    std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
    menu->ensurePolished();
    const QColor menuText = menu->palette().color(QPalette::WindowText);
    EXPECT_NE(menuText, box->palette().color(QPalette::Text)) << menuText.name().toStdString();
    QMenu plain;
    plain.ensurePolished();
    EXPECT_EQ(menuText, plain.palette().color(QPalette::WindowText));
}
