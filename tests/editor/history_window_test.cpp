// The change history in the window: the button, the history window, the
// comparison since programming, restore into edit mode, and the journal's
// faults as the operator meets them.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "db/history/history_file.h"
#include "locale/cp1251_text.h"
#include "device/serial_cable_driver.h"
#include "editor/history/history_window.h"
#include "support/run_process.h"
#include "support/sim_process.h"
#include "tform1_fixture.h"

namespace {

using namespace std::chrono_literals;

// Once the history window is open and has read the journal, runs `act` on it;
// a window `act` leaves open is closed, so no test hangs in it.
void WhenHistoryOpens(std::function<void(HistoryWindow&)> act) {
    // The button press blocks in the modal window, so the work has to be queued beforehand and
    // runs from that window's event loop. Each try that finds no loaded history window queues
    // another 20 ms later. The lambda is mutable because it moves act on into that next try.
    QTimer::singleShot(20, [act = std::move(act)]() mutable {
        auto* window = qobject_cast<HistoryWindow*>(QApplication::activeModalWidget());
        if (window == nullptr || !window->loaded()) return WhenHistoryOpens(std::move(act));
        act(*window);
        if (window->isVisible()) window->reject();
    });
}

template <class T>
T* Child(QWidget& window, const char* name) {
    T* w = window.findChild<T*>(QString::fromUtf8(name));
    // ADD_FAILURE does not leave the function, so the name of the missing control is reported
    // before the caller receives null.
    if (!w) ADD_FAILURE() << "no control " << name;
    return w;
}

// The rows of a tree, each as its column texts.
std::vector<QStringList> Rows(QTreeWidget* tree) {
    std::vector<QStringList> rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QStringList row;
        for (int c = 0; c < tree->columnCount(); ++c) row << tree->topLevelItem(i)->text(c);
        rows.push_back(row);
    }
    return rows;
}

// The rows that start an entry: date, user@host, action.
std::vector<QStringList> Heads(QTreeWidget* tree) {
    std::vector<QStringList> heads;
    for (const QStringList& row : Rows(tree)) {
        // Only the first row of an entry carries a date; the rows of its further fields leave
        // column 0 blank.
        if (!row[0].isEmpty()) heads.push_back(row);
    }
    return heads;
}

QTreeWidgetItem* HeadItem(QTreeWidget* tree, int entry) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        // The count goes down on head rows only, since && skips the decrement for the others. For
        // entry 1 the first head compares 1 with 0 and leaves 0, and the second head matches. A
        // number past the last entry gives null.
        if (!item->text(0).isEmpty() && entry-- == 0) return item;
    }
    return nullptr;
}

// Works on one used card, code 777 in slot 0. Most tests edit it without selecting a row first, so
// they rely on the window opening on slot 0. Entries come from real saves through the form, from a
// run against the simulated device or from direct calls to the journal, and are then read back
// from the window's controls.
class HistoryWindowTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        auto db = std::make_unique<CardTables>();
        db->cards[0] = RealisticCard(777, 0x10);
        WriteDatabase(*db);
        StartWindow();
    }
    void SaveWith(const char* box, const QString& text) {
        EnterEditMode();
        Set(box, text);
        // The save also leaves edit mode, so calls can follow one another and the history button
        // is enabled again afterwards.
        Press("BitBtn2");
    }
    // Opens the history window with the button and runs `act` in it.
    void InHistory(std::function<void(HistoryWindow&)> act) {
        bool opened = false;
        WhenHistoryOpens([&](HistoryWindow& w) {
            opened = true;
            act(w);
        });
        // The press returns only after the history window has closed, so the locals captured by
        // reference outlive the callback, and opened is final when it is checked.
        Press("HistoryBtn");
        EXPECT_TRUE(opened);
    }
    std::filesystem::path Journal() const { return form->database().HistoryPath(); }
};

// A new card's entry lists its values once, under its heading, and a removed
// card's likewise; a value shows on the side that holds it.
TEST_F(HistoryWindowTest, ANewAndARemovedCardListTheirValuesOnce) {
    const SettingsEntry_v20 card = form->database().cards[0];
    const HistoryStamp stamp{"2026-12-01T09:15:02+03:00", "ivanov", "pult-2", "2.15"};
    const HistoryEntry created = CardChangeEntry(HistoryAction::Apply, stamp, 0, EmptyCard(), card);
    // The delete is appended first and the creation second; the window lists the latest entry
    // first, so the creation takes rows[0].
    ASSERT_TRUE(
        AppendHistory(Journal(), {CardChangeEntry(HistoryAction::Delete, stamp, 0, card, EmptyCard()), created}));
    SelectRow(1);
    InHistory([&](HistoryWindow& w) {
        const std::vector<QStringList> rows = Rows(Child<QTreeWidget>(w, "HistoryEntries"));
        // Each entry takes one heading row plus one row for each changed field, and both entries
        // change the same fields, only in opposite directions.
        ASSERT_EQ(rows.size(), 2 * (1 + created.changes.size()));
        EXPECT_EQ(rows[0][2], "Применение");
        EXPECT_EQ(rows[0][3], "Создана");
        // mid(3) drops the date, user and action columns and leaves the field name, the value
        // before and the value after.
        EXPECT_EQ(rows[1].mid(3), (QStringList{"Адрес 1 шлюза", "", "192.168.1.1"}));
        const std::size_t removed = 1 + created.changes.size();
        EXPECT_EQ(rows[removed][3], "Удалена");
        EXPECT_EQ(rows[removed + 1].mid(3), (QStringList{"Адрес 1 шлюза", "192.168.1.1", ""}));
        // The empty side of a new card holds zero bytes; they must show as a blank, not as an
        // address.
        for (const QStringList& row : rows) EXPECT_NE(row[4], "0.0.0.0");
    });
}

// A save, a programming run and a second save: three entries in the window,
// the one field changed since programming, and the older value restored.
TEST_F(HistoryWindowTest, ShowsTheEntriesTheChangeSinceProgrammingAndRestores) {
    SaveWith("Edit1", "Склад");
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing"});
    const std::string port = sim.Path();
    form->setDriverFactory([port] { return std::make_unique<SerialCableDriver>(port); });
    Press("ProgBtn");
    // Both conditions matter: the run must be over and its thread object gone before the form is
    // used for the next save.
    ASSERT_TRUE(WaitUntil([&] { return !form->progRunning() && form->progThread() == nullptr; }));
    // Read now, because the heading of the programming entry and the restored card are compared
    // with it later.
    const QString id = Text("ProgID1");
    SaveWith("APN1Edit", "new.apn");
    ASSERT_TRUE(Enabled("HistoryBtn"));

    std::string programTime;
    InHistory([&](HistoryWindow& w) {
        auto* entries = Child<QTreeWidget>(w, "HistoryEntries");
        const std::vector<QStringList> heads = Heads(entries);
        ASSERT_EQ(heads.size(), 3u);
        // Zero-filled and passed one byte short, so the name ends in a zero even if it is cut off.
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        for (const QStringList& head : heads)
            EXPECT_TRUE(head[1].endsWith(QString("@") + host)) << head[1].toStdString();
        EXPECT_EQ(heads[0][2], "Сохранение");
        EXPECT_EQ(heads[1][2], "Программирование, ID " + id);
        EXPECT_EQ(heads[2][2], "Сохранение");
        const std::vector<QStringList> rows = Rows(entries);
        // An entry that changes a single field needs no extra rows, its change standing on the
        // heading row itself; rows 0, 1 and 2 are therefore the three entries, newest first.
        EXPECT_EQ(rows[0].mid(3), (QStringList{"Точка доступа 1", "internet.mts.ru", "new.apn"}));
        EXPECT_EQ(rows[1][3], "Результат программирования (ID)");
        EXPECT_EQ(rows[2].mid(3), (QStringList{"Наименование объекта", "Магазин №777", "Склад"}));

        // The new object name was saved before the run and went out with it, so only the access
        // point counts as changed since.
        EXPECT_EQ(Rows(Child<QTreeWidget>(w, "SinceProgrammedList")),
                  (std::vector<QStringList>{{"Точка доступа 1", "internet.mts.ru", "new.apn"}}));
        EXPECT_TRUE(Child<QLabel>(w, "SinceProgrammedNote")->text().contains("отличается полей: 1"));

        // Nothing is selected yet; the button is enabled only once an entry is picked.
        EXPECT_FALSE(Child<QPushButton>(w, "RestoreBtn")->isEnabled());
        entries->setCurrentItem(HeadItem(entries, 1));
        ASSERT_TRUE(Child<QPushButton>(w, "RestoreBtn")->isEnabled());
        // Taken while the programming run is still entry 1; the restore saved later becomes entry
        // 0 and moves it down.
        programTime = ReadCardHistory(Journal(), 777).entries[1].stamp.time;
        Child<QPushButton>(w, "RestoreBtn")->click();
    });

    // The version after the programming run, in edit mode; nothing saved yet.
    EXPECT_TRUE(form->editMode());
    // The access point returns to its value at the run, while the object name stays, since it was
    // saved before the run.
    EXPECT_EQ(Text("APN1Edit"), "internet.mts.ru");
    EXPECT_EQ(Text("Edit1"), "Склад");
    EXPECT_EQ(Text("ProgID1"), id);
    EXPECT_EQ(ReadCardHistory(Journal(), 777).entries.size(), 3u);
    EXPECT_FALSE(Enabled("HistoryBtn"));
    Press("BitBtn2");
    ASSERT_TRUE(prompts.messages.size() == 1u) << prompts.messages.back().text.toStdString();  // the run's own
    const CardHistory after = ReadCardHistory(Journal(), 777);
    ASSERT_EQ(after.entries.size(), 4u);
    EXPECT_EQ(after.entries[0].action, "restore");
    EXPECT_EQ(after.entries[0].restoredFrom, programTime);
    // The restored version differs from the current card in the access point alone, so only that
    // field is recorded.
    ASSERT_EQ(after.entries[0].changes.size(), 1u);
    EXPECT_EQ(after.entries[0].changes[0].after, "internet.mts.ru");

    InHistory([&](HistoryWindow& w) {
        EXPECT_TRUE(Heads(Child<QTreeWidget>(w, "HistoryEntries"))[0][2].startsWith("Восстановление записи от "));
        // Saving the restored version makes the card equal to the programmed one again, so the
        // comparison is empty.
        EXPECT_TRUE(Child<QLabel>(w, "SinceProgrammedNote")->text().startsWith(kNothingSinceProgrammedText));
        EXPECT_EQ(Child<QTreeWidget>(w, "SinceProgrammedList")->topLevelItemCount(), 0);
    });
}

// A check shows its outcome with the fields that differed beneath it, and a
// device that did not match its card heads the comparison since programming.
TEST_F(HistoryWindowTest, AChecksOutcomeIsShownAndAFailedOneHeadsTheComparison) {
    CardDatabase& db = form->database();
    db.StampProgrammed(0, 0x1A2B, now, true);
    // Two differing fields give a heading row with the outcome and two rows beneath it; with the
    // programming entry that makes 3 + 1 = 4 rows.
    db.RecordCheck(0, 0x1A2B, CheckResult::Differed, {"IPLoc", "Version"});
    InHistory([&](HistoryWindow& w) {
        const std::vector<QStringList> rows = Rows(Child<QTreeWidget>(w, "HistoryEntries"));
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0][2], "Проверка, ID 1A2B");
        EXPECT_EQ(rows[0][3], "прибор не совпал с карточкой");
        EXPECT_EQ(rows[1][3], "IP адрес УО");
        EXPECT_EQ(rows[2][3], "ВЕРСИЯ УО");
        EXPECT_EQ(rows[3][2], "Программирование, ID 1A2B");
        const QString note = Child<QLabel>(w, "SinceProgrammedNote")->text();
        EXPECT_TRUE(note.startsWith("При проверке ")) << note.toStdString();
        // The card itself has not changed since the run, so the line about the failed check is
        // followed by the text for no changes.
        EXPECT_TRUE(note.contains(" прибор не совпал с карточкой: поля IP адрес УО, ВЕРСИЯ УО.\n" +
                                  QString::fromUtf8(kNothingSinceProgrammedText)))
            << note.toStdString();
    });
    // A later check that passes takes the failed one's place, and the note no longer mentions it.
    db.RecordCheck(0, 0x1A2B, CheckResult::Passed);
    InHistory([&](HistoryWindow& w) {
        EXPECT_EQ(Rows(Child<QTreeWidget>(w, "HistoryEntries"))[0][3], "прибор совпал с карточкой");
        EXPECT_TRUE(Child<QLabel>(w, "SinceProgrammedNote")->text().startsWith(kNothingSinceProgrammedText));
    });
}

TEST_F(HistoryWindowTest, SecretsAreMaskedUntilAskedForAndDamageIsCounted) {
    SaveWith("Pin1Edit", "9876");
    // The temporary stream is closed at the end of the statement, so the broken line is on disk
    // before the window reads the journal. It is counted and skipped, and the entry before it is
    // still shown.
    std::ofstream(Journal(), std::ios::app) << "torn {\n";
    InHistory([&](HistoryWindow& w) {
        auto* entries = Child<QTreeWidget>(w, "HistoryEntries");
        EXPECT_EQ(Rows(entries)[0].mid(3), (QStringList{"PIN1", "••••", "••••"}));
        EXPECT_TRUE(Child<QLabel>(w, "HistorySummary")->text().contains("Пропущено повреждённых строк журнала: 1"));
        // This card was never programmed, which has its own text, different from the one for no
        // changes since programming.
        EXPECT_EQ(Child<QLabel>(w, "SinceProgrammedNote")->text(), kNoProgramEntryText);
        Child<QCheckBox>(w, "ShowSecrets")->setChecked(true);
        // The rows are read again after the tick, because the values are swapped in the tree that
        // is already open.
        EXPECT_EQ(Rows(entries)[0].mid(3), (QStringList{"PIN1", "1234", "9876"}));
    });
}

// A value longer than its column reads whole in its tool tip, and a secret
// stays masked there too.
TEST_F(HistoryWindowTest, ALongValueReadsWholeInItsToolTipAndASecretStaysMasked) {
    const QString object = "Торговый центр «Галерея», корпус 2, этаж 3, помещение 17";
    // The long name is saved first and replaced by the second save, so it ends up as the old
    // value, in column 4.
    SaveWith("Edit1", object);
    EnterEditMode();
    Set("Edit1", "Склад");
    Set("Pin1Edit", "9876");
    Press("BitBtn2");
    InHistory([&](HistoryWindow& w) {
        auto* entries = Child<QTreeWidget>(w, "HistoryEntries");
        const QTreeWidgetItem* named = nullptr;
        const QTreeWidgetItem* pin = nullptr;
        for (int i = 0; i < entries->topLevelItemCount() && (named == nullptr || pin == nullptr); ++i) {
            const QTreeWidgetItem* row = entries->topLevelItem(i);
            // The name occurs in both saves; keeping the first match picks the newer entry, where
            // the long text is the value before.
            if (row->text(3) == "Наименование объекта" && named == nullptr) named = row;
            if (row->text(3) == "PIN1" && pin == nullptr) pin = row;
        }
        ASSERT_NE(named, nullptr);
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(named->text(4), object);
        // Makes sure the text really is wider than its column, as the tool tip would otherwise
        // prove little.
        ASSERT_GT(entries->fontMetrics().horizontalAdvance(object), entries->columnWidth(4));
        EXPECT_EQ(named->toolTip(4), object);
        EXPECT_EQ(named->toolTip(5), "Склад");
        EXPECT_EQ(pin->toolTip(4), "••••");
        EXPECT_EQ(pin->toolTip(5), "••••");
    });
}

TEST_F(HistoryWindowTest, TheButtonWorksOnlyInBrowseModeOnACardInUse) {
    EXPECT_EQ(W("HistoryBtn")->geometry(), QRect(348, 165, 88, 23));
    EXPECT_EQ(W("HistoryBtn")->parentWidget(), form->centralWidget());
    EXPECT_TRUE(Enabled("HistoryBtn"));
    EnterEditMode();
    EXPECT_FALSE(Enabled("HistoryBtn"));
    prompts.answers = {true};
    Press("BitBtn1");
    EXPECT_TRUE(Enabled("HistoryBtn"));
    // Row 2 is an empty slot, which has no history to open.
    SelectRow(2);
    EXPECT_FALSE(Enabled("HistoryBtn"));
    SelectRow(1);
    EXPECT_TRUE(Enabled("HistoryBtn"));

    // A device that never gets ready keeps the run going, so the button can be checked during it;
    // the second press of ProgBtn ends the run.
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "never-ready"});
    const std::string port = sim.Path();
    form->setDriverFactory([port] { return std::make_unique<SerialCableDriver>(port); });
    Press("ProgBtn");
    EXPECT_FALSE(Enabled("HistoryBtn"));
    Press("ProgBtn");
    EXPECT_TRUE(Enabled("HistoryBtn"));
    EXPECT_EQ(form->size(), QSize(1024, 581));
}

// Leaving a restored version without saving makes the next save an ordinary one.
TEST_F(HistoryWindowTest, ACancelledRestoreLeavesNoTrace) {
    SaveWith("Edit1", "Склад");
    InHistory([&](HistoryWindow& w) {
        auto* entries = Child<QTreeWidget>(w, "HistoryEntries");
        entries->setCurrentItem(HeadItem(entries, 0));
        Child<QPushButton>(w, "RestoreBtn")->click();
    });
    ASSERT_TRUE(form->editMode());
    prompts.answers = {true};
    Press("BitBtn1");
    EXPECT_EQ(Text("Edit1"), "Склад");
    SaveWith("RemarkEdit", "x");
    // Cancelling must also drop the note of which version was restored; if it stayed, this save
    // would be recorded as restore.
    EXPECT_EQ(ReadCardHistory(Journal(), 777).entries[0].action, "save");
}

// A journal that cannot be written: every save goes on; the operator is told once.
TEST_F(HistoryWindowTest, AnUnwritableJournalIsOneWarningAndNoLostSave) {
    // The file must exist before its mode is changed; read-only, it can still be opened for
    // reading but not for appending.
    std::ofstream(Journal().string()).close();
    ASSERT_EQ(::chmod(Journal().c_str(), 0444), 0);
    SaveWith("Edit1", "first");
    SaveWith("Edit1", "second");
    // Both saves meet the same fault, yet only one message appears.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Внимание");
    EXPECT_TRUE(prompts.messages[0].text.startsWith("Журнал изменений «"));
    EXPECT_EQ(FromCp1251(CardText(LoadedFile()->cards[0].Object)), "second");
}

// One writer at a time: while the window holds the database the CLI's merge is
// refused and writes nothing; after it, the merge's entries follow the window's,
// every line whole.
TEST_F(HistoryWindowTest, TheWindowAndTheCliTakeTurnsInOneJournal) {
    auto other = std::make_unique<CardTables>();
    other->cards[0] = RealisticCard(778, 0x20);
    const std::string in = dir.path().toStdString() + "/in.9KT";
    ASSERT_TRUE(SaveCardFile(in, other->cards.data(), kCardSlots, other->templ, {}));
    const std::string db = DatabasePath().string();
    // Copied now because Journal() goes through form, which is destroyed before the journal is
    // read.
    const std::filesystem::path journal = Journal();

    SaveWith("Edit1", "Склад");
    EXPECT_EQ(RunProcess(UOO9KT_CLI_PATH, {"--db", db, "merge", in}).status, 1);
    SaveWith("Edit1", "Склад 2");
    // Destroying the window releases the database, so the same merge that was just refused now
    // succeeds.
    form.reset();
    const ProcessResult merged = RunProcess(UOO9KT_CLI_PATH, {"--db", db, "merge", in});
    ASSERT_EQ(merged.status, 0) << merged.err;

    EXPECT_EQ(ReadCardHistory(journal, 777).entries.size(), 2u);
    // One entry, from the second merge; had the refused one written anything, it would be counted
    // here too.
    EXPECT_EQ(ReadCardHistory(journal, 778).entries.size(), 1u);
    EXPECT_EQ(ReadCardHistory(journal, 778).skipped, 0);
}

}  // namespace
