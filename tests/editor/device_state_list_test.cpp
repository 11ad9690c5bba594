// The card list tells each device's state (a mark and the row's tool tip), and
// its filter shows only the cards that need programming, with their count,
// together with the search and after every change of the cards.
#include <QCheckBox>
#include <QIcon>
#include <QTableView>

#include "db/history/device_state.h"
#include "db/history/history_file.h"
#include "editor/main_window/card_list_model.h"
#include "locale/cp1251_text.h"
#include "tform1_fixture.h"

namespace {

SettingsEntry_v20 Card(std::uint32_t code, double editDate, double progDate, const char* object1251) {
    SettingsEntry_v20 card = RealisticCard(code, static_cast<std::uint8_t>(code));
    card.EditDate = editDate;
    card.ProgDate = progDate;
    SetCardText(card.Object, object1251);
    return card;
}

class DeviceStateListTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        auto db = std::make_unique<CardTables>();
        db->cards[0] = Card(10, 44000, 0, "\xCC\xE0\xE3\xE0\xE7\xE8\xED");  // Магазин: never
        db->cards[1] = Card(11, 44000, 44001, "\xC0\xEF\xF2\xE5\xEA\xE0");  // Аптека: programmed
        db->cards[2] = Card(12, 44002, 44001, "\xCF\xEE\xF7\xF2\xE0");      // Почта: changed
        db->cards[4] = Card(13, 44000, 44001, "\xD1\xEA\xEB\xE0\xE4");      // Склад: programmed
        db->cards[5] = Card(14, 44000, 0, "\xC0\xEF\xF2\xE5\xEA\xE0 2");    // Аптека 2: never
        WriteDatabase(*db);
        StartWindow();
    }
    QTableView* Grid() { return W<QTableView>("SetsGrid"); }
    QCheckBox* Filter() { return W<QCheckBox>("StaleFilterBox"); }
    // The 1-based rows the list shows, up to row 10.
    std::vector<int> ShownRows() {
        std::vector<int> rows;
        for (int row = 1; row <= 10; ++row)
            if (!Grid()->isRowHidden(row - 1)) rows.push_back(row);
        return rows;
    }
    QVariant Data(int row, int column, int role) {
        return form->cardList().data(form->cardList().index(row - 1, column), role);
    }
};

TEST_F(DeviceStateListTest, EachCardShowsItsStateWithoutOpeningIt) {
    const struct {
        int row;
        const char* title;
    } cases[] = {{1, "Не программировалась"},
                 {2, "Запрограммирована"},
                 {3, "Изменена после программирования"},
                 {6, "Не программировалась"}};
    for (const auto& c : cases) {
        for (int column = 0; column < kCardListColumns; ++column)
            EXPECT_EQ(Data(c.row, column, Qt::ToolTipRole).toString(), QString::fromUtf8(c.title)) << c.row;
        EXPECT_FALSE(Data(c.row, 0, Qt::DecorationRole).value<QIcon>().isNull()) << c.row;
    }
    // Each state has a mark of its own; an empty slot has none.
    const QImage never = Data(1, 0, Qt::DecorationRole).value<QIcon>().pixmap(10).toImage();
    const QImage programmed = Data(2, 0, Qt::DecorationRole).value<QIcon>().pixmap(10).toImage();
    const QImage changed = Data(3, 0, Qt::DecorationRole).value<QIcon>().pixmap(10).toImage();
    EXPECT_NE(never, programmed);
    EXPECT_NE(never, changed);
    EXPECT_NE(changed, programmed);
    EXPECT_FALSE(Data(4, 0, Qt::DecorationRole).isValid());
    EXPECT_FALSE(Data(4, 2, Qt::ToolTipRole).isValid());
    // The specified columns keep their texts.
    EXPECT_EQ(Data(2, 0, Qt::DisplayRole).toString(), "2");
    EXPECT_EQ(Data(2, 1, Qt::DisplayRole).toString(), "11");
}

TEST_F(DeviceStateListTest, TheFilterShowsOnlyTheCardsToProgramAndKeepsTheSelectedRow) {
    EXPECT_EQ(Filter()->text(), "Требуют программирования: 3");
    EXPECT_EQ(ShownRows(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    SelectRow(2);  // a programmed card
    Filter()->click();
    EXPECT_TRUE(Filter()->isChecked());
    EXPECT_EQ(ShownRows(), (std::vector<int>{1, 2, 3, 6}));
    SelectRow(3);  // moving on lets the programmed row go
    EXPECT_EQ(ShownRows(), (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(form->selectedSlot(), 2);
    Filter()->click();
    EXPECT_EQ(ShownRows().size(), 10u);
}

TEST_F(DeviceStateListTest, TheSearchPassesOverTheRowsTheFilterHides) {
    auto* search = W<QLineEdit>("SearchEdit");
    SelectRow(1);
    Filter()->click();
    search->selectAll();
    TypeInto(search, "аптека");
    EXPECT_EQ(form->selectedSlot(), 5);  // "Аптека" of row 2 is programmed, hidden
    Filter()->click();
    search->selectAll();
    TypeInto(search, "аптека");
    EXPECT_EQ(form->selectedSlot(), 1);
}

TEST_F(DeviceStateListTest, MarksAndCountFollowASaveAndADelete) {
    Filter()->click();
    SelectRow(2);
    EnterEditMode();
    Set("Edit1", "Аптека новая");
    Press("BitBtn2");
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    EXPECT_EQ(form->cardList().State(1), DeviceState::Changed);
    EXPECT_EQ(Filter()->text(), "Требуют программирования: 4");

    SelectRow(1);
    prompts.answers = {true};
    EnterEditMode();
    Press("BitBtn3");
    EXPECT_EQ(form->cardList().State(0), std::nullopt);
    EXPECT_EQ(Filter()->text(), "Требуют программирования: 3");
    // The emptied row stays while it is selected.
    EXPECT_EQ(ShownRows(), (std::vector<int>{1, 2, 3, 6}));
}

TEST_F(DeviceStateListTest, TheCountFollowsAnImport) {
    auto other = std::make_unique<CardTables>();
    other->cards[0] = Card(20, 44000, 44001, "");
    other->cards[1] = Card(21, 44000, 0, "");
    const std::filesystem::path file = DatabasePath().parent_path() / "other.9KT";
    ASSERT_TRUE(SaveCardFile(file, other->cards.data(), kCardSlots, other->templ, {}));
    Filter()->click();
    prompts.fileNames = {QString::fromStdString(file.string())};
    prompts.answers = {true};
    Choose("importAction");
    EXPECT_EQ(Filter()->text(), "Требуют программирования: 1");
    EXPECT_EQ(form->cardList().State(1), DeviceState::Never);
    EXPECT_TRUE(Grid()->isRowHidden(5));
}

// Where the journal holds a card's last run, what the device would get decides,
// once the window has read the journal: a renamed card stays programmed, with
// the note in its tool tip; a card whose image differs needs a visit.
TEST_F(TForm1Test, TheStatesStandOnTheJournalsRunsOnceRead) {
    auto db = std::make_unique<CardTables>();
    db->cards[0] = Card(30, 44002, 44001, "\xD1\xEA\xEB\xE0\xE4");  // renamed after its run
    db->cards[1] = Card(31, 44000, 44001, "");                      // its port changed after its run
    db->cards[2] = Card(32, 44002, 44001, "");                      // no run in the journal
    WriteDatabase(*db);
    SettingsEntry_v20 ran = db->cards[1];
    ran.PortLoc[1] ^= 1;
    const HistoryStamp stamp{"2020-06-20T12:00:00+03:00", "u", "h", "2.15"};
    ASSERT_TRUE(AppendHistory(std::filesystem::path(DatabasePath()).concat(".history"),
                              {ProgramEntry(stamp, 0, db->cards[0], db->cards[0]), ProgramEntry(stamp, 1, ran, ran)}));
    StartWindow();
    auto tip = [&](int row) {
        return form->cardList().data(form->cardList().index(row - 1, 2), Qt::ToolTipRole).toString();
    };
    ASSERT_TRUE(WaitUntil([&] { return tip(1) == "Запрограммирована (изменены только данные БД)"; }))
        << tip(1).toStdString();
    EXPECT_EQ(form->cardList().State(1), DeviceState::Changed);
    EXPECT_EQ(form->cardList().State(2), DeviceState::Changed);
    auto* filter = W<QCheckBox>("StaleFilterBox");
    EXPECT_EQ(filter->text(), "Требуют программирования: 2");
    filter->click();
    EXPECT_TRUE(W<QTableView>("SetsGrid")->isRowHidden(0) || form->selectedSlot() == 0);

    // A save brings its own card's state up to date against its device.
    SelectRow(1);
    EnterEditMode();
    Set("Pin1Edit", "9999");
    Press("BitBtn2");
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    EXPECT_EQ(form->cardList().State(0), DeviceState::Changed);
    EXPECT_EQ(tip(1), "Изменена после программирования");
    EXPECT_EQ(filter->text(), "Требуют программирования: 3");
}

// The caption must fit whatever the count: the full table needs four digits.
TEST_F(DeviceStateListTest, TheCaptionFitsTheLargestCount) {
    QCheckBox probe(QStringLiteral("Требуют программирования: 9000"));
    probe.setFont(Filter()->font());
    EXPECT_LE(probe.sizeHint().width(), Filter()->width());
}

}  // namespace
