// Start-up: with no database, with one, with a damaged one.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTableView>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "db/storage/card_file.h"
#include "db/storage/database_ops.h"
#include "editor/main_window/card_list_model.h"
#include "editor/app/editor_application.h"
#include "editor/app/start_up.h"
#include "support/run_process.h"
#include "editor/read_back/tform2.h"
#include "tform1_fixture.h"

// Starts the editor over data folders in different conditions and checks what the operator is
// shown and what is left on disk. StartWindow fills the fixture's `form`, while StartWindows runs
// the program's own start-up and gives null when that ends with a report. Messages land in the
// scripted prompts, where a question without a queued answer throws. The window holds a lock on
// its database while it exists, so form.reset() stands for closing it, and the command-line
// program is run against the same folder before and after that.
TEST_F(TForm1Test, StartWithoutDatabaseShowsEmptyRowsAndTheZeroTemplate) {
    StartWindow();
    EXPECT_EQ(form->windowTitle(), QString("Утилита программирования УОО 9KT - Версия 2.15 (Зарунда)"));
    EXPECT_EQ(form->size(), QSize(1024, 581));
    auto* grid = W<QTableView>("SetsGrid");
    // The list has a row for each slot, filled or not. Fatal, since row 8999 is read next.
    ASSERT_EQ(grid->model()->rowCount(), 9000);
    EXPECT_EQ(grid->model()->index(8999, 0).data().toString(), QString("9000"));
    // The first two rows and the last stand for the rest; column 0 is left out because it holds
    // the row number even for an empty slot.
    for (int row : {0, 1, 8999})
        for (int column = 1; column < 6; ++column)
            EXPECT_TRUE(grid->model()->index(row, column).data().toString().isEmpty());
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(form->selectedSlot(), 0);

    // With no card the template fills the form: these number boxes show a zero, while the boxes in
    // the next loop stay blank.
    for (const char* box :
         {"GateIP1_1", "GateIP2_4", "Mask1", "IPLoc3", "IPRem1_2", "IPRem2_4", "PortLoc", "PortRem1", "PortRem2"})
        EXPECT_EQ(Text(box), QString("0")) << box;
    for (const char* box : {"Mac1", "Mac6", "Pin1Edit", "Pin2Edit", "CodeUoo", "Ip1GsmEdit_1", "Ip2GsmEdit_4"})
        EXPECT_TRUE(Text(box).isEmpty()) << box;
    // These boxes start with working figures and not with zeros, although no file supplied them.
    EXPECT_EQ(Text("RCControl"), QString("120"));
    EXPECT_EQ(Text("balCritical"), QString("10"));
    EXPECT_EQ(Text("timeEthEdit"), QString("60"));
    EXPECT_EQ(Text("timeGsmEdit"), QString("60"));
    EXPECT_EQ(Item("VersionCombo"), 1);
    EXPECT_EQ(Text("ProgID1"), QString("0000"));

    // Browse mode.
    EXPECT_FALSE(Enabled("Edit1"));
    EXPECT_FALSE(Enabled("CodeUoo"));
    EXPECT_FALSE(Enabled("Pin1Edit"));
    EXPECT_FALSE(Enabled("RelayComboBox1"));
    EXPECT_TRUE(Enabled("PageControl2"));
    EXPECT_FALSE(Enabled("BitBtn2"));
    EXPECT_FALSE(Enabled("BitBtn3"));
    EXPECT_TRUE(Enabled("SetsGrid"));
    EXPECT_TRUE(Enabled("ProgBtn"));
    EXPECT_TRUE(prompts.messages.empty());
    // Starting and looking creates no database file.
    EXPECT_FALSE(std::filesystem::exists(DatabasePath()));

    auto* menu = form->findChild<QMenu*>("dbActionsPopup");
    ASSERT_NE(menu, nullptr);
    QStringList items;
    // Separators become "-", so one comparison checks the texts, their order and the grouping.
    for (QAction* action : menu->actions()) items << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(items, QStringList({"Экспорт...", "Экспорт в CSV...", "-", "Импорт...", "Слияние...",
                                  "Загрузить карточки из файла...", "-", "Список для выезда (PDF)...",
                                  "Программирование по списку...", "-", "Подключение к серверу..."}));
    // An empty slot has nothing to print.
    EXPECT_FALSE(Enabled("PrintBtn"));
    auto* timer = form->findChild<QTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 100);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(TForm1Test, StartWithDatabaseFillsRowsAndShowsRowOne) {
    auto db = std::make_unique<CardTables>();  // 7 MB: not on the stack
    db->cards[0] = RealisticCard(100, 0x50);
    // The largest 32-bit code, 2^32 - 1: a list that treated it as signed would show -1. Slot 1 is
    // left empty to show that cards stay in their own rows and do not move up.
    db->cards[2] = RealisticCard(4294967295u, 0x52);
    // Of the two cards this one alone is given a programming date here, so column 5 is filled in
    // row 2 and blank in row 0.
    db->cards[2].ProgDate = 44100.5;
    WriteDatabase(*db);
    StartWindow();
    CardListModel& list = form->cardList();
    EXPECT_EQ(list.Cell(0, 1), QString("100"));
    EXPECT_EQ(list.Cell(0, 2), QString("N100"));
    EXPECT_EQ(list.Cell(0, 3), QString("Магазин №100"));
    EXPECT_TRUE(list.Cell(0, 5).isEmpty());
    EXPECT_EQ(list.Cell(2, 1), QString("4294967295"));
    EXPECT_FALSE(list.Cell(2, 5).isEmpty());
    EXPECT_TRUE(list.Cell(1, 1).isEmpty());
    EXPECT_EQ(Text("CodeUoo"), QString("100"));
    EXPECT_EQ(Text("Edit1"), QString("Магазин №100"));
    EXPECT_EQ(Text("FIOEdit"), QString("ул. Ленина, 1"));
}

TEST_F(TForm1Test, DamagedDatabaseIsKeptAsideAndReported) {
    {
        std::ofstream out(DatabasePath(), std::ios::binary);
        // One byte more than a 789-byte record, so the file is not a whole number of records. The
        // enclosing braces close it before the window reads it.
        out << std::string(790, 'x');
    }
    StartWindow();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, QString("Внимание"));
    EXPECT_TRUE(prompts.messages[0].text.contains("ProgInfo_20.9KT.bad"));
    // += appends to the file name as it stands, giving ProgInfo_20.9KT.bad; /= would add a folder
    // level instead.
    auto bad = DatabasePath();
    bad += ".bad";
    ASSERT_TRUE(std::filesystem::exists(bad));
    EXPECT_EQ(std::filesystem::file_size(bad), 790u);

    // Saving afterwards writes a whole new database and leaves the copy alone.
    prompts.answers = {true};
    // The queued "yes" is for the question asked on the way to a save; with an empty queue the
    // prompts would throw.
    EnterEditMode();
    Press("BitBtn3");
    // 9000 cards and the template, 789 bytes each: 7,101,789 bytes.
    EXPECT_EQ(std::filesystem::file_size(DatabasePath()), 789u * 9001);
    EXPECT_EQ(std::filesystem::file_size(bad), 790u);
}

// Without a database file the window reads the legacy one; when that is the
// damaged one, the message names it and keeps its copy beside it.
TEST_F(TForm1Test, ADamagedLegacyFileIsTheOneNamed) {
    const std::filesystem::path legacy = DatabasePath().parent_path() / kLegacyDatabaseFileName;
    // The temporary stream closes the file at the end of the statement. No current database is
    // written, which is what makes the window turn to the legacy name.
    std::ofstream(legacy, std::ios::binary) << "damaged";
    StartWindow();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.startsWith("Файл БД «ProgInfo_18.9KT» повреждён"))
        << prompts.messages[0].text.toStdString();
    EXPECT_TRUE(prompts.messages[0].text.contains("ProgInfo_18.9KT.bad"));
    EXPECT_TRUE(std::filesystem::exists(legacy.string() + ".bad"));
}

TEST_F(TForm1Test, StartUpCreatesTheHiddenReadBackWindowAfterTheMainWindow) {
    // Goes through the program's own start-up, because StartWindow's `form` is not what is checked
    // here. The read-back window is found as a child of the main one and so is destroyed with it.
    std::unique_ptr<TForm1> started = StartWindows(prompts);
    ASSERT_NE(started, nullptr);
    auto* form2 = started->findChild<TForm2*>();
    ASSERT_NE(form2, nullptr);
    EXPECT_EQ(form2->windowTitle(), QString("Чтение данных из УОО"));
    EXPECT_TRUE(form2->isHidden());
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(TForm1Test, DatabaseThatCannotBeOpenedEndsStartUpWithAReport) {
    // The name exists but opening it fails, as following the link never reaches a file. That
    // differs from a missing database, with which the window starts empty.
    std::filesystem::create_symlink("ProgInfo_20.9KT", DatabasePath());  // a link to itself
    EXPECT_EQ(StartWindows(prompts), nullptr);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, QString("Ошибка"));
    EXPECT_TRUE(prompts.messages[0].text.startsWith("Не удалось открыть файл"))
        << prompts.messages[0].text.toStdString();
}

// A database file with another hard name: the window says why it will not write it, and ends.
TEST_F(TForm1Test, ADatabaseWithOtherHardLinksEndsStartUpWithTheReason) {
    auto db = std::make_unique<CardTables>();
    db->cards[0] = RealisticCard(1, 1);
    WriteDatabase(*db);
    // A second name for the same file on disk, so its link count becomes 2.
    std::filesystem::create_hard_link(DatabasePath(), "second.9KT");
    EXPECT_EQ(StartWindows(prompts), nullptr);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, QString("Ошибка"));
    EXPECT_TRUE(prompts.messages[0].text.contains("не записывается: у файла есть другие жёсткие ссылки"))
        << prompts.messages[0].text.toStdString();
    // The refused start leaves no lock file behind.
    EXPECT_FALSE(std::filesystem::exists(DatabasePath().string() + ".lock"));
}

// One writer at a time: the window holds its database for as long as it runs.
TEST_F(TForm1Test, SecondWindowOrCliWriterOnTheOpenDatabaseIsRefused) {
    auto db = std::make_unique<CardTables>();
    db->cards[0] = RealisticCard(1, 1);
    WriteDatabase(*db);
    // Changed after the database was written, so other.9KT holds code 2 and the database code 1;
    // an import that got through would alter the file.
    db->cards[0] = RealisticCard(2, 2);
    ErrorReport none = [](const std::string&, const std::string&) {};
    ASSERT_TRUE(SaveCardFile("other.9KT", db->cards.data(), kCardSlots, db->templ, none));
    StartWindow();
    // The bytes are taken with the window already open, so the later comparison covers just what
    // the refused writers did.
    const std::vector<char> before = [&] {
        std::ifstream in(DatabasePath(), std::ios::binary);
        return std::vector<char>{std::istreambuf_iterator<char>(in), {}};
    }();

    // The lock also refuses a second window within the same process, not just one in another
    // program.
    EXPECT_EQ(StartWindows(prompts), nullptr);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.contains("уже открыта")) << prompts.messages[0].text.toStdString();

    const ProcessResult import = RunProcess(UOO9KT_CLI_PATH, {"import", "other.9KT"});
    EXPECT_EQ(import.status, 1);
    EXPECT_NE(import.err.find("ProgInfo_20.9KT» уже открыта"), std::string::npos) << import.err;
    // Listing only reads, so it works while the window holds the database.
    EXPECT_EQ(RunProcess(UOO9KT_CLI_PATH, {"list"}).status, 0);
    std::ifstream in(DatabasePath(), std::ios::binary);
    EXPECT_EQ(std::vector<char>(std::istreambuf_iterator<char>(in), {}), before);
    // No backup either: the import was refused before it began to replace anything.
    EXPECT_FALSE(std::filesystem::exists(kBackupFileName));

    // The same command succeeds once the window is gone, which shows that the window was the
    // reason for the refusal.
    form.reset();
    EXPECT_EQ(RunProcess(UOO9KT_CLI_PATH, {"import", "other.9KT"}).status, 0);
}

// A window in a folder without a database holds the lock for the database it
// may create; closed without a save, it leaves neither behind, and a command
// refused meanwhile works once it is gone.
TEST_F(TForm1Test, AWindowThatMadeNoDatabaseLeavesNoLockFile) {
    ErrorReport none = [](const std::string&, const std::string&) {};
    auto db = std::make_unique<CardTables>();
    db->cards[0] = RealisticCard(2, 2);
    ASSERT_TRUE(SaveCardFile("other.9KT", db->cards.data(), kCardSlots, db->templ, none));
    const std::string lockFile = DatabasePath().string() + ".lock";
    StartWindow();
    EXPECT_TRUE(std::filesystem::exists(lockFile));
    const ProcessResult refused = RunProcess(UOO9KT_CLI_PATH, {"import", "other.9KT"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("уже открыта"), std::string::npos) << refused.err;

    form.reset();
    EXPECT_FALSE(std::filesystem::exists(DatabasePath()));
    EXPECT_FALSE(std::filesystem::exists(lockFile));
    const ProcessResult import = RunProcess(UOO9KT_CLI_PATH, {"import", "other.9KT"});
    EXPECT_EQ(import.status, 0) << import.err;
    // The unary plus passes a copy of the number: EXPECT_EQ takes references, and a packed field
    // cannot be bound to one.
    EXPECT_EQ(+LoadedFile()->cards[0].KodUoo, 2u);
    // Now there is a database, and its lock file stays beside it, unlike after the window that
    // made none.
    EXPECT_TRUE(std::filesystem::exists(lockFile));
}

// A data folder that cannot be made: the system's reason in Russian, the
// folder named. Root may make any folder, so that case runs as nobody.
TEST_F(TForm1Test, ADataFolderThatCannotBeMadeIsNamedWithTheReason) {
    // A plain file in the place of a folder, so making "plain/data" fails because part of the path
    // is not a folder.
    std::ofstream("plain") << "x";
    EXPECT_FALSE(EnterDataFolderOrTell("plain/data", prompts));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Ошибка");
    EXPECT_EQ(prompts.messages[0].text, "Не удалось открыть папку данных \"plain/data\": Часть пути — не папка");

    std::filesystem::create_directory("locked");
    // Readable and searchable but not writable, so a folder cannot be made inside it, except by
    // root.
    std::filesystem::permissions("locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Giving up root cannot be undone, so it happens in a child process, which sends the message
    // text back through the pipe.
    const pid_t pid = fork();
    if (pid == 0) {
        // The exit code 3 tells a failed change of user from a wrong message. Without root the
        // first test is false and the user stays as it is.
        if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
        ScriptedPrompts childPrompts;
        EnterDataFolderOrTell("locked/data", childPrompts);
        const std::string text = childPrompts.messages.empty() ? "" : childPrompts.messages[0].text.toStdString();
        (void)!write(pipeFds[1], text.data(), text.size());
        // _exit skips destructors and exit handlers, which belong to the parent's test run and
        // must not run twice.
        _exit(0);
    }
    // read() reports the end once no write end is open. Left open here, the parent's own copy
    // would keep the loop below waiting after the child had ended.
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    // Waits after the pipe has been drained, so the child cannot be stuck writing while the parent
    // waits for it.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(text, "Не удалось открыть папку данных \"locked/data\": Отказано в доступе");
}

namespace {

class ThrowingObject : public QObject {
public:
    bool event(QEvent* e) override {
        // Throws on the User event alone; other events, such as those Qt sends on its own, are
        // handled as usual.
        if (e->type() == QEvent::User) throw std::runtime_error("сбой обработчика");
        return QObject::event(e);
    }
};

}  // namespace

TEST_F(TForm1Test, ErrorEscapingAHandlerIsReportedAndTheProgramGoesOn) {
    // The cast holds only while the test program creates its application object as an
    // EditorApplication.
    auto* app = static_cast<EditorApplication*>(QCoreApplication::instance());
    app->setPrompts(&prompts);
    ThrowingObject target;
    QEvent event(QEvent::User);
    // sendEvent runs the handler before it returns, so the report is already recorded. False is
    // the result for an event whose handler threw.
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &event));
    // The application outlives this test's prompts, so the pointer is taken back before they are
    // destroyed.
    app->setPrompts(nullptr);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, QString("Ошибка"));
    EXPECT_EQ(prompts.messages[0].text, QString("сбой обработчика"));
}
