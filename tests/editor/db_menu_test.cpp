// The database menu of the main window: export, import, merge and CSV export
// with their dialogs, questions, backup and list refresh.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <fstream>
#include <iterator>

#include "db/storage/card_file.h"
#include "db/storage/database_ops.h"
#include "editor/main_window/card_list_model.h"
#include "tform1_fixture.h"

namespace {

// Reads the file in binary, so comparisons see every byte as it lies on disk. A file that cannot
// be opened gives an empty string, not an error.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Starts the window on two cards with a gap between them, in slots 0 and 2, and a template. Tests
// queue the file names and answers in prompts before calling Choose, then read back which dialogs,
// questions and messages came up.
class DbMenuTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        current = std::make_unique<CardTables>();
        current->cards[0] = RealisticCard(100, 1);
        current->cards[2] = RealisticCard(5, 2);
        // A fixed date gives the merge test something to beat: its card 5 is dated 44000.75, a
        // quarter of a day later.
        current->cards[2].EditDate = 44000.5;
        current->templ = RealisticCard(0, 9);
        WriteDatabase(*current);
        StartWindow();
    }
    std::filesystem::path In(const char* name) const { return std::filesystem::path(dir.path().toStdString()) / name; }
    QString Name(const char* name) const { return QString::fromStdString(In(name).string()); }
    // Writes only the first count cards, followed by the template. A failed save is reported here
    // but leaves only this helper, so the test goes on.
    void WriteFile(const char* name, const CardTables& db, int count = kCardSlots) {
        ASSERT_TRUE(SaveCardFile(In(name), db.cards.data(), count, db.templ, {}));
    }
    // Compares all slots and the template as raw bytes, so a difference in any field counts, even
    // one the window does not show.
    bool SameCards(const CardTables& a, const CardTables& b) {
        return std::memcmp(a.cards.data(), b.cards.data(), sizeof a.cards) == 0 &&
               std::memcmp(&a.templ, &b.templ, sizeof a.templ) == 0;
    }
    // Takes the row as SelectRow does, from 1, and the column as the model does, from 0: Cell(3,
    // 1) reads slot 2.
    QString Cell(int row, int column) {
        return form->cardList().data(form->cardList().index(row - 1, column), Qt::DisplayRole).toString();
    }

    // What SetUp wrote to the database file, kept as the reference for tests that expect no change
    // or a full restore.
    std::unique_ptr<CardTables> current;
};

TEST_F(DbMenuTest, TheMenuHoldsItsItemsInOrder) {
    auto* popup = form->findChild<QMenu*>("dbActionsPopup");
    ASSERT_NE(popup, nullptr);
    QStringList captions;
    // Separators are written as "-", so one comparison checks the order of the items and their
    // grouping.
    for (QAction* action : popup->actions()) captions << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(captions, QStringList({"Экспорт...", "Экспорт в CSV...", "-", "Импорт...", "Слияние...",
                                     "Загрузить карточки из файла...", "-", "Список для выезда (PDF)...",
                                     "Программирование по списку...", "-", "Подключение к серверу..."}));
}

// The button opens the menu at its own corner moved by (5, 5); near the
// screen's right edge the menu moves left to stay on the screen.
TEST_F(DbMenuTest, TheButtonOpensTheMenuAtItsCorner) {
    form->show();
    auto* popup = form->findChild<QMenu*>("dbActionsPopup");
    auto* button = W<QPushButton>("dbActionsBtn");
    // Stays at (-1, -1) if the menu never becomes visible, and the check for x >= 0 then fails.
    QPoint shownAt(-1, -1);
    // The timer must be set before the click: shownAt is read right after click() returns, so the
    // menu has to open, be measured and be closed while the click is still being handled.
    QTimer::singleShot(50, popup, [&] {
        if (popup->isVisible()) shownAt = popup->pos();
        popup->close();
    });
    button->click();
    const QPoint corner = button->mapToGlobal(QPoint(5, 5));
    EXPECT_EQ(shownAt.y(), corner.y());
    EXPECT_GE(shownAt.x(), 0);
    EXPECT_LE(shownAt.x(), corner.x());
}

// Exports the database, replaces it by a smaller file and then imports the exported copy. The last
// step proves that the export kept both cards, the gap between them and the template.
TEST_F(DbMenuTest, ExportThenImportRestoresTheDatabase) {
    SelectRow(3);
    prompts.fileNames = {Name("copy.9KT")};
    Choose("exportAction");
    EXPECT_EQ(prompts.dialogs, std::vector<QString>{"Сохранение файла БД"});
    EXPECT_EQ(prompts.proposedNames, std::vector<QString>{"COPY_ProgInfo_20.9KT"});

    // A smaller file in the current layout: every slot after its cards is empty.
    auto other = std::make_unique<CardTables>();
    other->cards[0] = RealisticCard(42, 3);
    other->cards[1] = RealisticCard(43, 4);
    other->templ = RealisticCard(0, 5);
    WriteFile("small.9KT", *other, 2);
    // Read before the import, because the backup must hold the file as it was before it was
    // replaced.
    const std::string original = FileBytes(DatabasePath());
    prompts.fileNames = {Name("small.9KT")};
    prompts.answers = {true};
    Choose("importAction");
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].caption, "Внимание");
    EXPECT_EQ(prompts.questions[0].text,
              "Текущая БД будет заменена, данные в ней будут потеряны. Резервная копия будет сохранена в файл "
              "'DB_BACKUP.BAK'.\n\nХотите продолжить загрузку?");
    // The window's tables and the file on disk are checked separately, since an import has to
    // change both.
    EXPECT_TRUE(SameCards(form->database(), *other));
    EXPECT_TRUE(SameCards(*LoadedFile(), *other));
    EXPECT_EQ(FileBytes(In(kBackupFileName)), original);
    // The selected row stays and shows what now lies in its slot: nothing.
    EXPECT_EQ(form->selectedSlot(), 2);
    EXPECT_EQ(Cell(3, 1), "");
    EXPECT_EQ(Cell(2, 1), "43");
    // An empty slot is shown as the template, whose code is 0 here, so the field reads "0" and not
    // blank.
    EXPECT_EQ(Text("CodeUoo"), "0");

    prompts.fileNames = {Name("copy.9KT")};
    prompts.answers = {true};
    Choose("importAction");
    EXPECT_TRUE(SameCards(form->database(), *current));
    EXPECT_TRUE(SameCards(*LoadedFile(), *current));
    EXPECT_EQ(Text("CodeUoo"), "5");
    EXPECT_TRUE(prompts.messages.empty());
}

// Builds the file by hand from byte offsets and imports it. The second card starts at byte 784, so
// its code 601 lies at 784 + 285 = 1069.
TEST_F(DbMenuTest, ImportReadsALegacyFile) {
    // Two legacy cards of 784 bytes and a legacy template of 353.
    std::vector<std::uint8_t> bytes(2 * 784 + 353, 0);
    for (int i = 0; i < 2; ++i) {
        std::uint8_t* card = bytes.data() + i * 784;
        const std::uint32_t code = 600 + i;
        const double edit = 45000.0 + i;
        // The offsets do not fit the alignment of the values, so they are copied bytewise and not
        // stored through a cast pointer.
        std::memcpy(card + 285, &code, 4);
        std::memcpy(card + 664, &edit, 8);
        std::memcpy(card + 353, "L", 1);
    }
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the import reads it.
    std::ofstream(In("old.9KT"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    prompts.fileNames = {Name("old.9KT")};
    prompts.answers = {true};
    Choose("importAction");
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(std::uint32_t{form->database().cards[1].KodUoo}, 601u);
    EXPECT_FALSE(IsSlotInUse(form->database().cards[2]));
    EXPECT_EQ(Cell(2, 1), "601");
    EXPECT_EQ(Cell(2, 2), "L");
    EXPECT_EQ(std::uint32_t{LoadedFile()->cards[0].KodUoo}, 600u);
}

// Covers a file with unusable content and one that does not exist; both must end in the same
// message, with tables and database file untouched.
TEST_F(DbMenuTest, FailedImportChangesNothingAndWritesNoBackup) {
    std::ofstream(In("bad.9KT"), std::ios::binary) << "not a database";
    const std::string original = FileBytes(DatabasePath());
    for (const char* name : {"bad.9KT", "missing.9KT"}) {
        SCOPED_TRACE(name);
        // Clears what the previous round may have left, so each name is judged on its own.
        std::filesystem::remove(In(kBackupFileName));
        prompts.messages.clear();
        prompts.fileNames = {Name(name)};
        // The answer is yes, so a refusal cannot come from the question.
        prompts.answers = {true};
        Choose("importAction");
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].caption, "Внимание");
        EXPECT_EQ(prompts.messages[0].text, "Ошибка загрузки файла БД");
        EXPECT_TRUE(SameCards(form->database(), *current));
        EXPECT_EQ(FileBytes(DatabasePath()), original);
        EXPECT_FALSE(std::filesystem::exists(In(kBackupFileName)));
    }
}

// The current file holds codes 100 and 5, the other 5, 32000 and 100. Card 5 comes from the other
// file and 100 stays, each being the later one, and 32000 is new. Sorted by code, the result fills
// slots 0 to 2 with 5, 100 and 32000.
TEST_F(DbMenuTest, MergeKeepsTheLaterCardsSortedAndTheSelectedSlot) {
    auto other = std::make_unique<CardTables>();
    other->cards[0] = RealisticCard(5, 7);
    other->cards[0].EditDate = 44000.75;  // later than the current card 5
    other->cards[1] = RealisticCard(32000, 8);
    other->cards[2] = RealisticCard(100, 9);
    other->cards[2].EditDate = 43000;  // older than the current card 100
    // Differs from the current template, so the comparison below shows that a merge keeps the
    // current one.
    other->templ = RealisticCard(1, 1);
    WriteFile("other.9KT", *other);
    const std::string original = FileBytes(DatabasePath());
    // Selects slot 1, which is empty before the merge. The selection stays with the slot and not
    // with a card, so afterwards it shows card 100.
    SelectRow(2);
    prompts.fileNames = {Name("other.9KT")};
    prompts.answers = {true};
    Choose("mergeAction");
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_TRUE(prompts.questions[0].text.startsWith("Текущая БД будет объединена с выбраной."));
    EXPECT_TRUE(prompts.messages.empty());

    const CardTables& db = form->database();
    EXPECT_EQ(std::memcmp(&db.cards[0], &other->cards[0], sizeof(SettingsEntry_v20)), 0);
    EXPECT_EQ(std::memcmp(&db.cards[1], &current->cards[0], sizeof(SettingsEntry_v20)), 0);
    EXPECT_EQ(std::uint32_t{db.cards[2].KodUoo}, 32000u);
    EXPECT_FALSE(IsSlotInUse(db.cards[3]));
    EXPECT_EQ(std::memcmp(&db.templ, &current->templ, sizeof db.templ), 0);
    EXPECT_TRUE(SameCards(*LoadedFile(), db));
    EXPECT_EQ(FileBytes(In(kBackupFileName)), original);
    EXPECT_EQ(form->selectedSlot(), 1);
    EXPECT_EQ(Text("CodeUoo"), "100");
    EXPECT_EQ(Cell(3, 1), "32000");
}

TEST_F(DbMenuTest, MergeAboveTheTableSizeIsRefused) {
    auto other = std::make_unique<CardTables>();
    // The codes start at 10000 and so never meet the current 100 and 5. No card replaces another,
    // and the merge would need kCardSlots + 2 slots.
    for (int i = 0; i < kCardSlots; ++i) other->cards[i] = RealisticCard(10000 + i, 1);
    WriteFile("full.9KT", *other);
    const std::string original = FileBytes(DatabasePath());
    prompts.fileNames = {Name("full.9KT")};
    prompts.answers = {true};
    Choose("mergeAction");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Внимание");
    EXPECT_EQ(prompts.messages[0].text, QString::fromStdString(MergeTooLargeText(kCardSlots + 2)));
    EXPECT_TRUE(SameCards(form->database(), *current));
    EXPECT_EQ(FileBytes(DatabasePath()), original);
    EXPECT_FALSE(std::filesystem::exists(In(kBackupFileName)));
}

// A database the window cannot write takes no import or merge, and no backup
// is written for a change that never happens.
TEST_F(DbMenuTest, ImportOrMergeIntoAWriteProtectedDatabaseIsRefusedBeforeTheBackup) {
    auto other = std::make_unique<CardTables>();
    other->cards[0] = RealisticCard(77, 7);
    WriteFile("other.9KT", *other);
    namespace fs = std::filesystem;
    // Write permission is removed after the window has started, so the refusal has to come when
    // the menu item is chosen, not from a check at start.
    fs::permissions(DatabasePath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const char* action : {"importAction", "mergeAction"}) {
        SCOPED_TRACE(action);
        prompts.messages.clear();
        prompts.fileNames = {Name("other.9KT")};
        prompts.answers = {true};
        Choose(action);
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].caption, "Ошибка");
        EXPECT_EQ(prompts.messages[0].text, "Ошибка записи на диск");
        EXPECT_TRUE(SameCards(form->database(), *current));
        EXPECT_FALSE(fs::exists(In(kBackupFileName)));
    }
}

// With the file missing there is nothing to merge, and the backup must not appear although the
// answer is yes.
TEST_F(DbMenuTest, FailedMergeWritesNoBackup) {
    prompts.fileNames = {Name("missing.9KT")};
    prompts.answers = {true};
    Choose("mergeAction");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Ошибка загрузки файла БД");
    EXPECT_FALSE(std::filesystem::exists(In(kBackupFileName)));
}

TEST_F(DbMenuTest, CsvExportThroughTheMenu) {
    prompts.fileNames = {Name("cards.csv")};
    Choose("N1");
    EXPECT_EQ(prompts.proposedNames, std::vector<QString>{"Export_ProgInfo_20.9KT.CSV"});
    EXPECT_EQ(prompts.dialogs, std::vector<QString>{"Сохранение файла БД"});
    const std::string csv = FileBytes(In("cards.csv"));
    // The header is 35 characters and the line end 2, hence 37.
    EXPECT_EQ(csv.substr(0, 37), "KodUoo;NCard;Object;SIM1_ID;SIM2_ID\r\n");
    EXPECT_NE(csv.find("\r\n100;N100;"), std::string::npos);
    EXPECT_NE(csv.find("\r\n5;N5;"), std::string::npos);
    // Rows follow the slots and not the codes: 100 lies in slot 0 and 5 in slot 2. The leading
    // line break ties each search to the start of a row.
    EXPECT_LT(csv.find("\r\n100;"), csv.find("\r\n5;"));
}

struct NoCase {
    const char* name;
    const char* action;  // the menu item picked
    bool fileChosen;     // false: the dialog is cancelled
};

class DbMenuNoTest : public DbMenuTest, public testing::WithParamInterface<NoCase> {};

// Runs each menu action up to the point where the user backs out, then checks that tables,
// database file and directory are as before.
TEST_P(DbMenuNoTest, CancelOrNoChangesNothing) {
    auto other = std::make_unique<CardTables>();
    other->cards[0] = RealisticCard(1, 1);
    WriteFile("other.9KT", *other);
    const std::string original = FileBytes(DatabasePath());
    // With no file name queued, the file dialog counts as cancelled.
    if (GetParam().fileChosen) prompts.fileNames = {Name("other.9KT")};
    prompts.answers = {false};
    Choose(GetParam().action);
    EXPECT_TRUE(prompts.messages.empty());
    // The question comes only after a file is chosen, so a cancelled dialog must leave none.
    EXPECT_EQ(prompts.questions.size(), GetParam().fileChosen ? 1u : 0u);
    EXPECT_TRUE(SameCards(form->database(), *current));
    EXPECT_EQ(FileBytes(DatabasePath()), original);
    EXPECT_FALSE(std::filesystem::exists(In(kBackupFileName)));
    // The database, the file offered and the window's lock file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()), {}), 3);
}

// Both exports run only as cancelled, while import and merge also run with a file chosen and the
// answer No. Each name becomes part of the test's name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Paths, DbMenuNoTest,
    testing::Values(NoCase{"ExportCancelled", "exportAction", false}, NoCase{"CsvCancelled", "N1", false},
                    NoCase{"ImportCancelled", "importAction", false}, NoCase{"ImportNo", "importAction", true},
                    NoCase{"MergeCancelled", "mergeAction", false}, NoCase{"MergeNo", "mergeAction", true}),
    [](const testing::TestParamInfo<NoCase>& info) { return std::string(info.param.name); });

}  // namespace
