// The card list: row texts, selection and refills.
#include <QTableView>
#include <QTest>
#include <limits>

#include "editor/main_window/card_list_model.h"
#include "locale/date_text.h"
#include "tform1_fixture.h"

// Fills slots 3 to 6 with cards that take different paths through the list's date texts, writes
// them to the database file and starts the window on it. The tests then check the cell texts, what
// a selection shows in the form, and how a direct change of the tables reaches both through a
// refill. Cell counts rows from 0 like the slots, while SelectRow counts from 1, so SelectRow(4)
// selects slot 3.
class CardListTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        db.cards[3] = RealisticCard(300, 0x53);
        db.cards[3].ProgDate = 44200.75;
        db.cards[4] = RealisticCard(400, 0x54);
        db.cards[4].EditDate = 44300.0;  // midnight: date only
        db.cards[5] = RealisticCard(500, 0x55);
        db.cards[5].EditDate = 0.0005;  // below the in-use threshold
        db.cards[6] = RealisticCard(600, 0x56);
        db.cards[6].EditDate = 1e11;  // a hostile file: far past year 9999
        db.cards[6].ProgDate = std::numeric_limits<double>::infinity();
        WriteDatabase(db);
        StartWindow();
    }
    CardTables db;
};

TEST_F(CardListTest, RowsShowCodeNameObjectAndRegionalDates) {
    CardListModel& list = form->cardList();
    EXPECT_EQ(list.Cell(3, 4), DayCountText(db.cards[3].EditDate));
    EXPECT_EQ(list.Cell(3, 5), DayCountText(44200.75));
    EXPECT_EQ(list.Cell(4, 4), DayCountText(44300.0));
    EXPECT_FALSE(list.Cell(4, 4).contains(':'));
    for (int column = 1; column < 6; ++column) EXPECT_TRUE(list.Cell(5, column).isEmpty());
    EXPECT_TRUE(list.Cell(6, 4).isEmpty());
    EXPECT_TRUE(list.Cell(6, 5).isEmpty());
}

TEST_F(CardListTest, SelectingARowShowsItsSlotAndTheSameRowAgainDoesNotRedisplay) {
    SelectRow(4);
    EXPECT_EQ(form->selectedSlot(), 3);
    EXPECT_EQ(Text("CodeUoo"), QString("300"));
    EXPECT_EQ(form->searchRow(), 4);

    // The typed text differs from the stored card, so showing the slot again would overwrite it;
    // its survival after the click proves that nothing was redisplayed.
    Set("Edit1", "changed on screen");
    auto* grid = W<QTableView>("SetsGrid");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->currentIndex()).center());
    EXPECT_EQ(Text("Edit1"), QString("changed on screen"));

    SelectRow(6);  // EditDate 0.0005: empty, shown as the template
    EXPECT_EQ(form->selectedSlot(), 5);
    EXPECT_TRUE(Text("CodeUoo").isEmpty());
}

TEST_F(CardListTest, RefreshCardListRewritesEveryRowAndShowsTheSelectedSlotAgain) {
    SelectRow(4);
    // Changes the tables behind the list's back: the selected slot gets another card, an empty
    // slot is filled and a used one is emptied.
    form->database().cards[3] = RealisticCard(333, 0x60);
    form->database().cards[7] = RealisticCard(777, 0x61);
    form->database().cards[4] = EmptyCard();
    form->RefreshCardList();
    CardListModel& list = form->cardList();
    EXPECT_EQ(list.Cell(3, 1), QString("333"));
    EXPECT_EQ(list.Cell(7, 1), QString("777"));
    EXPECT_TRUE(list.Cell(4, 1).isEmpty());
    EXPECT_EQ(form->selectedSlot(), 3);
    EXPECT_EQ(Text("CodeUoo"), QString("333"));
    EXPECT_EQ(W<QTableView>("SetsGrid")->currentIndex().row(), 3);
}
