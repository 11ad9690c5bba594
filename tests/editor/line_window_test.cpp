// The window of the programming line over a sequence of simulated devices: the
// queue, the button and the automatic wait, a foreign device refused, "Стоп",
// the retry of a failed card and the report. With UOO9KT_SCREENSHOTS set it
// leaves pictures of the queue, a device being written, the foreign device
// refused and the summary.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "db/card/cp1251.h"
#include "db/history/change_history.h"
#include "db/history/history_file.h"
#include "device/device_image.h"
#include "device/serial_cable_driver.h"
#include "editor/line/line_window.h"
#include "editor/main_window/card_list_model.h"
#include "support/pdf_text.h"
#include "support/sim_process.h"
#include "support/sim_sequence.h"
#include "tform1_fixture.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kLineTimeout = 120s;

class LineWindowTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        CardTables db;
        const char* objects[] = {"Аптека на Ленина", "Школа №5", "Магазин «Уют»", "Склад", "Офис"};
        for (int i = 0; i < 5; ++i) {
            SettingsEntry_v20& card = db.cards[static_cast<std::size_t>(i)];
            card = RealisticCard(101 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(0x20 + i));
            SetCardText(card.Object, *Utf8ToCp1251(objects[i]));
            card.ProgID = 0x1111;
        }
        // Card 106 was programmed and has not changed since: it needs no visit.
        db.cards[5] = RealisticCard(106, 0x30);
        db.cards[5].ProgDate = db.cards[5].EditDate + 1;
        WriteDatabase(db);
        StartWindow();
    }
    void TearDown() override {
        window.reset();
        TForm1Test::TearDown();
    }

    void StartSim(const std::vector<std::string>& devices, const std::vector<std::string>& more = {}) {
        sim = StartSimSequence(UOO9KT_SIM_PATH, devices, more);
    }
    std::string ImageOf(int slot) {
        return WriteDeviceImageOf(form->database().cards[static_cast<std::size_t>(slot)],
                                  dir.filePath("foreign.bin").toStdString());
    }

    void OpenLine(const std::vector<int>& selected = {}) { OpenLineOn(form->cardList().Devices(), true, selected); }
    void OpenLineOn(const ProgrammedDevices& devices, bool devicesRead, const std::vector<int>& selected = {}) {
        const std::string port = sim ? sim->Path() : std::string("/dev/null");
        window = std::make_unique<LineWindow>(
            form->database(), selected, devices, devicesRead, prompts,
            [port] { return std::make_unique<SerialCableDriver>(port); }, [] { return kFixedNow; }, form.get());
        window->show();
    }
    // Only the card in the first row goes.
    void FirstCardAlone() {
        for (int row = 1; row < window->table().rowCount(); ++row)
            window->table().item(row, 0)->setCheckState(Qt::Unchecked);
    }
    // Where each button is in the window: "x,y w×h".
    std::map<std::string, std::string> ButtonPlaces() {
        std::map<std::string, std::string> places;
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            const QPoint at = button->mapTo(window.get(), QPoint());
            places[button->objectName().toStdString()] =
                QString("%1,%2 %3×%4").arg(at.x()).arg(at.y()).arg(button->width()).arg(button->height()).toStdString();
        }
        return places;
    }
    // Gathers into `said` the texts the status cell of `row` takes, each change once.
    void WatchStatus(int row, std::vector<QString>& said) {
        QObject::connect(window->table().model(), &QAbstractItemModel::dataChanged, window.get(), [this, row, &said] {
            const QTableWidgetItem* cell = window->table().item(row, 3);
            if (cell != nullptr && (said.empty() || said.back() != cell->text())) said.push_back(cell->text());
        });
    }

    template <class T = QWidget>
    T* L(const char* name) {
        T* w = window->findChild<T*>(QString::fromUtf8(name));
        if (!w) ADD_FAILURE() << "no control " << name;
        return w;
    }
    void Click(const char* name) { L<QPushButton>(name)->click(); }
    bool On(const char* name) { return L(name)->isEnabled(); }
    QString Label(const char* name) { return L<QLabel>(name)->text(); }
    std::vector<std::uint32_t> QueueCodes() {
        std::vector<std::uint32_t> codes;
        for (const LineItem& item : window->items()) codes.push_back(item.code);
        return codes;
    }
    std::vector<LineStatus> Statuses() {
        std::vector<LineStatus> statuses;
        for (const LineItem& item : window->items()) statuses.push_back(item.status);
        return statuses;
    }
    QString Cell(int row, int column) { return window->table().item(row, column)->text(); }

    // The operator at the bench: attaches device `n` of the sequence and presses the button.
    void AttachAndPress(int n) {
        ASSERT_TRUE(WaitUntil([&] { return On("attachedBtn"); }, kLineTimeout)) << n;
        ASSERT_TRUE(sim->WaitFor("device " + std::to_string(n) + " attached", 1, 60s)) << n;
        Click("attachedBtn");
    }
    bool Ended() {
        return WaitUntil([&] { return !window->running(); }, kLineTimeout);
    }

    static void Shot(QWidget& widget, const char* name) {
        const QString folder = qEnvironmentVariable("UOO9KT_SCREENSHOTS");
        if (folder.isEmpty()) return;
        EXPECT_TRUE(widget.grab().save(folder + '/' + name + ".png"));
    }

    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<LineWindow> window;
};

TEST_F(LineWindowTest, OpensFromTheDatabaseMenuOnTheCardsToVisitOrThoseSelected) {
    std::vector<std::uint32_t> stale, selected;
    WhenModalOpens<LineWindow>([&](LineWindow& opened) {
        for (const LineItem& item : opened.items()) stale.push_back(item.code);
        opened.reject();
    });
    Choose("lineAction");
    EXPECT_EQ(stale, (std::vector<std::uint32_t>{101, 102, 103, 104, 105}));

    // Rows 6 and 2 selected in the list: those two, in visit-list order.
    auto* grid = W<QTableView>("SetsGrid");
    SelectRow(6);
    grid->selectionModel()->select(grid->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    WhenModalOpens<LineWindow>([&](LineWindow& opened) {
        EXPECT_TRUE(opened.findChild<QRadioButton*>("selectedSource")->isChecked());
        for (const LineItem& item : opened.items()) selected.push_back(item.code);
        opened.reject();
    });
    Choose("lineAction");
    EXPECT_EQ(selected, (std::vector<std::uint32_t>{102, 106}));
}

TEST_F(LineWindowTest, FiveDevicesByTheButtonWithAForeignDeviceAmongThem) {
    // The third device holds card 105's code; card 103 goes to the one after it.
    StartSim({"blank", "blank", ImageOf(4), "blank", "blank", "blank"});
    OpenLine();
    EXPECT_EQ(QueueCodes(), (std::vector<std::uint32_t>{101, 102, 103, 104, 105}));
    EXPECT_TRUE(L<QRadioButton>("staleSource")->isChecked());
    EXPECT_FALSE(On("attachedBtn"));
    EXPECT_FALSE(On("reportBtn"));
    Shot(*window, "line_queue");

    prompts.answers = {false};  // "Отмена" for the foreign device
    Click("startBtn");
    AttachAndPress(1);
    // A device being written.
    ASSERT_TRUE(WaitUntil([&] { return Label("phaseLabel").startsWith("Запись карточки 101"); }, kLineTimeout));
    Shot(*window, "line_running");
    AttachAndPress(2);
    AttachAndPress(3);
    ASSERT_TRUE(WaitUntil([&] { return Label("noteLabel").contains("чужой прибор"); }, kLineTimeout));
    EXPECT_EQ(Label("noteLabel"),
              "103: чужой прибор — В приборе записан код 105 (карточка «Офис»), а записывается "
              "карточка 103. Прибор не записан; подключите другой или пропустите карточку.");
    ASSERT_TRUE(WaitUntil([&] { return On("attachedBtn"); }, kLineTimeout));
    EXPECT_EQ(Label("phaseLabel"), "Подключите прибор для карточки 103 («Магазин «Уют»»)");
    EXPECT_EQ(Cell(2, 5), "чужой прибор (код 105) не записан");
    Shot(*window, "line_foreign_refused");
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].text,
              "В приборе записан код 105 (карточка «Офис»), а записывается карточка "
              "103.\n\nЗаписать карточку в этот прибор?");
    EXPECT_EQ(prompts.confirmButtons[0], std::make_pair(QString("Записать"), QString("Отмена")));

    AttachAndPress(4);
    AttachAndPress(5);
    AttachAndPress(6);
    ASSERT_TRUE(Ended());
    EXPECT_THAT(Statuses(), testing::Each(LineStatus::Done));
    EXPECT_EQ(Label("summaryLabel"),
              "Карточек: 5. Готово: 5, расхождение после записи: 0, ошибка: 0, пропущено: 0, "
              "ожидает: 0. Чужих приборов не записано: 1.");
    EXPECT_EQ(Label("phaseLabel"), "Программирование по списку закончено.");
    EXPECT_TRUE(On("reportBtn"));
    EXPECT_FALSE(On("retryBtn"));
    EXPECT_FALSE(On("startBtn"));
    Shot(*window, "line_summary");

    // Each card stamped and saved with the ID its device took; its history holds the run and its check.
    const std::unique_ptr<CardTables> saved = LoadedFile();
    for (const LineItem& item : window->items()) {
        ASSERT_TRUE(item.newId);
        EXPECT_EQ(+saved->cards[static_cast<std::size_t>(item.slot)].ProgID, *item.newId);
        EXPECT_EQ(sim->Count("image 358 ok " + ProgIdText(*item.newId)), 1);
        const CardHistory history = ReadCardHistory(form->database().HistoryPath(), item.code);
        ASSERT_EQ(history.entries.size(), 2u);
        EXPECT_EQ(history.entries[0].action, "check");
        EXPECT_EQ(history.entries[0].check, CheckResult::Passed);
        EXPECT_EQ(history.entries[0].id, item.newId);
        EXPECT_EQ(history.entries[1].check, CheckResult::Pending);
    }
    EXPECT_EQ(sim->Violations(), std::vector<std::string>{});
}

TEST_F(LineWindowTest, TheQueueIsReorderedAndACardLeftOutBeforeTheStart) {
    StartSim(BlankDevices(5));
    OpenLine();
    window->table().selectRow(4);
    Click("upBtn");
    Click("upBtn");
    EXPECT_EQ(QueueCodes(), (std::vector<std::uint32_t>{101, 102, 105, 103, 104}));
    window->table().item(1, 0)->setCheckState(Qt::Unchecked);  // 102 left out
    L<QCheckBox>("autoBox")->setChecked(true);
    Click("startBtn");
    EXPECT_FALSE(On("upBtn"));
    EXPECT_FALSE(On("autoBox"));
    ASSERT_TRUE(Ended());
    EXPECT_THAT(Statuses(), testing::ElementsAre(LineStatus::Done, LineStatus::Waiting, LineStatus::Done,
                                                 LineStatus::Done, LineStatus::Done));
    EXPECT_EQ(Cell(1, 3), "—");
    const std::vector<LineReportRow> rows = window->reportRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].code, 105u);
    EXPECT_EQ(sim->Count("rx WRITE"), 4);
}

TEST_F(LineWindowTest, StopEndsTheLineAfterTheDeviceBeingWritten) {
    StartSim(BlankDevices(5));
    OpenLine();
    L<QCheckBox>("autoBox")->setChecked(true);
    Click("startBtn");
    ASSERT_TRUE(WaitUntil([&] { return sim->Count("rx frame 5 32 ok") >= 2; }, kLineTimeout));
    Click("stopBtn");
    EXPECT_FALSE(On("stopBtn"));
    ASSERT_TRUE(Ended());
    EXPECT_THAT(Statuses(), testing::ElementsAre(LineStatus::Done, LineStatus::Done, LineStatus::Waiting,
                                                 LineStatus::Waiting, LineStatus::Waiting));
    EXPECT_EQ(Label("phaseLabel"), "Программирование по списку остановлено.");
    EXPECT_EQ(sim->Count("rx WRITE"), 2);

    // Going on by the button: a card skipped, then "Стоп" while the line waits for the button ends it at once.
    L<QCheckBox>("autoBox")->setChecked(false);
    Click("startBtn");
    ASSERT_TRUE(WaitUntil([&] { return On("attachedBtn"); }, kLineTimeout));
    EXPECT_EQ(Label("phaseLabel"), "Подключите прибор для карточки 103 («Магазин «Уют»»)");
    Click("skipBtn");
    ASSERT_TRUE(WaitUntil([&] { return Label("phaseLabel").contains("карточки 104"); }, kLineTimeout));
    EXPECT_EQ(Statuses()[2], LineStatus::Skipped);
    ASSERT_TRUE(WaitUntil([&] { return On("attachedBtn"); }, kLineTimeout));
    Click("stopBtn");
    ASSERT_TRUE(WaitUntil([&] { return !window->running(); }, 3s));
    EXPECT_EQ(sim->Count("rx WRITE"), 2);
    EXPECT_THAT(Statuses(), testing::ElementsAre(LineStatus::Done, LineStatus::Done, LineStatus::Skipped,
                                                 LineStatus::Waiting, LineStatus::Waiting));
    EXPECT_TRUE(On("startBtn"));
}

TEST_F(LineWindowTest, AFailedCardIsRetriedAndTheReportSavedAsPdfAndCsv) {
    // The second device falls silent in the write.
    StartSim(BlankDevices(6), {"--fault", "write-silent:3", "--fault-device", "2"});
    OpenLine();
    L<QCheckBox>("autoBox")->setChecked(true);
    Click("startBtn");
    ASSERT_TRUE(Ended());
    EXPECT_THAT(Statuses(), testing::ElementsAre(LineStatus::Done, LineStatus::Failed, LineStatus::Done,
                                                 LineStatus::Done, LineStatus::Done));
    EXPECT_EQ(Cell(1, 3), "ошибка");
    EXPECT_EQ(Cell(1, 5), "запись: УОО вернул ошибку при программировании");
    EXPECT_TRUE(On("retryBtn"));
    Click("retryBtn");
    ASSERT_TRUE(Ended());
    EXPECT_THAT(Statuses(), testing::Each(LineStatus::Done));
    EXPECT_FALSE(On("retryBtn"));

    const QString pdf = dir.filePath("report.pdf"), csv = dir.filePath("report.CSV");
    prompts.fileNames = {pdf, csv};
    Click("reportBtn");
    Click("reportBtn");
    EXPECT_EQ(prompts.dialogs, (std::vector<QString>{"Сохранение отчёта", "Сохранение отчёта"}));
    EXPECT_EQ(prompts.saveFilters[0], "Отчёт PDF (*.pdf);;Отчёт CSV (*.csv)");
    EXPECT_TRUE(prompts.messages.empty());
    for (const QString& file : {pdf, csv}) {
        struct stat info {};
        ASSERT_EQ(stat(file.toLocal8Bit().constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    const QString folder = qEnvironmentVariable("UOO9KT_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QFile::remove(folder + "/line_report.pdf");
        QFile::copy(pdf, folder + "/line_report.pdf");
    }
    const std::string text = OneLine(PdfText(pdf.toStdString(), true));
    EXPECT_THAT(text, testing::HasSubstr("Программирование по списку — отчёт"));
    EXPECT_THAT(text, testing::HasSubstr("Карточек: 5. Готово: 5"));
    EXPECT_THAT(text, testing::HasSubstr("102 Школа №5"));
    EXPECT_THAT(WithoutSpaces(text), testing::HasSubstr("УООвернулошибкуприпрограммировании"));
    std::ifstream file(csv.toStdString(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    EXPECT_THAT(bytes, testing::StartsWith("\xEF\xBB\xBF"
                                           "Код УО;Объект;Время;Новый ID;Состояние;Сообщение;Код в приборе\r\n"));
    // The devices are new from the factory: no code, "—" in both.
    EXPECT_THAT(bytes, testing::HasSubstr(";ошибка;запись: УОО вернул ошибку при программировании;—\r\n"));
    std::istringstream pages(PdfText(pdf.toStdString(), true));
    int rowsSeen = 0;
    for (std::string line; std::getline(pages, line);) {
        if (line.find("готово") == std::string::npos) continue;
        ++rowsSeen;
        line.erase(line.find_last_not_of(" \f") + 1);
        EXPECT_THAT(line, testing::EndsWith(" —")) << line;
    }
    EXPECT_EQ(rowsSeen, 5);
}

// Closing the window in the middle of a write ends it at once, as the stop of
// a single run does: the card not written stays as it was.
TEST_F(LineWindowTest, ClosingTheWindowInAWriteEndsTheLineAtOnce) {
    StartSim(BlankDevices(1));
    OpenLine();
    L<QCheckBox>("autoBox")->setChecked(true);
    Click("startBtn");
    ASSERT_TRUE(WaitUntil([&] { return sim->Count("rx frame 5 32 ok") >= 1; }, kLineTimeout));
    window->close();
    EXPECT_FALSE(window->running());
    EXPECT_EQ(sim->Count("rx frame 8 32 ok"), 0);
    EXPECT_EQ(+LoadedFile()->cards[0].ProgID, 0x1111);
    EXPECT_THAT(Statuses(), testing::Each(LineStatus::Waiting));
}

// The card's row says what is done with its device, in order, and a bar shows
// how much of the card has gone to it; the summary at the end moves no button.
TEST_F(LineWindowTest, TheRowSaysWhatIsDoneWithItsDeviceAndABarShowsTheWrite) {
    StartSim(BlankDevices(1));
    OpenLine();
    // Narrow enough for the summary to take two lines: the buttons stay where they were.
    window->resize(700, 600);
    const std::map<std::string, std::string> buttons = ButtonPlaces();
    FirstCardAlone();
    std::vector<QString> said;
    WatchStatus(0, said);
    auto* bar = L<QProgressBar>("writeProgress");
    EXPECT_FALSE(bar->isVisible());
    std::vector<int> sent;
    QObject::connect(bar, &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (sent.empty() || value > sent.back()) sent.push_back(value);
    });
    L<QCheckBox>("autoBox")->setChecked(true);
    Click("startBtn");
    ASSERT_TRUE(Ended());
    EXPECT_THAT(said, testing::ElementsAre("ожидает", "чтение", "запись", "сохранение", "проверка", "готово"));
    // Frame by frame to the whole image of 358 bytes; gone once the write is over.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.back(), 358);
    EXPECT_EQ(bar->maximum(), 358);
    EXPECT_FALSE(bar->isVisible());
    ASSERT_GE(L<QLabel>("summaryLabel")->height(), 2 * L<QLabel>("summaryLabel")->fontMetrics().lineSpacing());
    EXPECT_EQ(ButtonPlaces(), buttons);
    EXPECT_EQ(sim->Violations(), std::vector<std::string>{});
}

// A device that says "OK" and keeps its old image: the window's line reads
// every device back, so the card is a difference and not "готово"; the retry
// of the failed cards writes it again. The long message reads whole, and the
// buttons stay where they are whatever the texts above them say.
TEST_F(LineWindowTest, ADeviceThatKeepsItsOldImageIsADifferenceAndTheRetryWritesItAgain) {
    StartSim(BlankDevices(6), {"--fault", "not-kept", "--fault-device", "2"});
    OpenLine();
    const std::map<std::string, std::string> buttons = ButtonPlaces();
    auto* bar = L<QProgressBar>("writeProgress");
    bool halfWritten = false;
    QObject::connect(bar, &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (halfWritten || value < 160) return;
        halfWritten = true;
        Shot(*window, "line_writing");
    });
    L<QCheckBox>("autoBox")->setChecked(true);
    Click("startBtn");
    ASSERT_TRUE(WaitUntil([&] { return !Label("noteLabel").isEmpty(); }, kLineTimeout));
    EXPECT_EQ(ButtonPlaces(), buttons);
    ASSERT_TRUE(Ended());
    EXPECT_THAT(Statuses(), testing::ElementsAre(LineStatus::Done, LineStatus::Differs, LineStatus::Done,
                                                 LineStatus::Done, LineStatus::Done));
    EXPECT_EQ(Cell(1, 3), "расхождение после записи");
    const QTableWidgetItem* message = window->table().item(1, 5);
    EXPECT_TRUE(message->text().startsWith("не совпадает: ")) << message->text().toStdString();
    EXPECT_EQ(message->toolTip(), message->text());
    // Longer than its column: it wraps onto more lines in a taller row.
    const int width = window->table().columnWidth(5);
    ASSERT_GT(window->table().fontMetrics().horizontalAdvance(message->text()), 2 * width);
    EXPECT_GE(window->table().rowHeight(1), 3 * window->table().fontMetrics().lineSpacing());
    EXPECT_GT(window->table().rowHeight(1), window->table().rowHeight(0));
    EXPECT_THAT(Label("summaryLabel").toStdString(), testing::HasSubstr("расхождение после записи: 1"));
    EXPECT_EQ(ButtonPlaces(), buttons);
    QApplication::processEvents();
    Shot(*window, "line_long_message");

    ASSERT_TRUE(On("retryBtn"));
    Click("retryBtn");
    ASSERT_TRUE(Ended());
    EXPECT_THAT(Statuses(), testing::Each(LineStatus::Done));
    EXPECT_EQ(Cell(1, 3), "готово");
    EXPECT_EQ(window->reportRows().back().code, 102u);
    EXPECT_EQ(ButtonPlaces(), buttons);
    Shot(*window, "line_after_retry");
    EXPECT_EQ(sim->Violations(), std::vector<std::string>{});
}

// Opened before the journal's runs are read, the window shows the queue by
// the cards' dates, lets nobody edit or start it, and takes the states when
// they come: here a card whose device did not match its check.
TEST_F(LineWindowTest, TheQueueIsTakenFromTheDeviceStatesWhenTheyArrive) {
    ProgrammedDevices devices;
    OpenLineOn(devices, false);
    EXPECT_EQ(QueueCodes(), (std::vector<std::uint32_t>{101, 102, 103, 104, 105}));
    for (const char* name : {"startBtn", "upBtn", "downBtn", "staleSource"}) EXPECT_FALSE(On(name)) << name;
    EXPECT_FALSE(window->table().item(0, 0)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(Label("phaseLabel").startsWith("Чтение журнала изменений"));

    const SettingsEntry_v20& school = form->database().cards[5];  // 106, programmed by its dates
    devices.NoteCheck(CheckEntry({"2123-01-01T10:00:00+03:00", "u", "h", "2.15"}, 5, school.KodUoo, school.ProgID,
                                 CheckResult::Differed, {"IPLoc"}));
    window->TakeDevices();
    EXPECT_EQ(QueueCodes(), (std::vector<std::uint32_t>{101, 102, 103, 104, 105, 106}));
    EXPECT_EQ(L<QRadioButton>("staleSource")->text(), "Требуют программирования (6)");
    for (const char* name : {"startBtn", "upBtn", "downBtn", "staleSource"}) EXPECT_TRUE(On(name)) << name;
    EXPECT_TRUE(window->table().item(0, 0)->flags() & Qt::ItemIsUserCheckable);
}

// The window opened from the menu follows the main list: states that come
// while it is open make its queue again.
TEST_F(LineWindowTest, TheWindowOpenedFromTheMenuTakesTheStatesTheListGets) {
    std::vector<std::uint32_t> before, after;
    WhenModalOpens<LineWindow>([&](LineWindow& opened) {
        for (const LineItem& item : opened.items()) before.push_back(item.code);
        const SettingsEntry_v20& school = form->database().cards[5];
        ProgrammedDevices devices;
        devices.NoteCheck(CheckEntry({"2123-01-01T10:00:00+03:00", "u", "h", "2.15"}, 5, school.KodUoo, school.ProgID,
                                     CheckResult::Unread));
        form->cardList().SetDevices(std::move(devices));
        for (const LineItem& item : opened.items()) after.push_back(item.code);
        opened.reject();
    });
    Choose("lineAction");
    EXPECT_EQ(before, (std::vector<std::uint32_t>{101, 102, 103, 104, 105}));
    EXPECT_EQ(after, (std::vector<std::uint32_t>{101, 102, 103, 104, 105, 106}));
}

}  // namespace
