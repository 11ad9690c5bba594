// The device state in the main window after the runs it makes: a device that
// failed the line's check is red "Не совпал при проверке", counted and kept by
// the filter until a run passes its check or the read-back window finds the
// card; and a run shows in the list's mark, filter and count at once.
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "db/history/device_state.h"
#include "db/history/history_file.h"
#include "device/serial_cable_driver.h"
#include "editor/line/line_window.h"
#include "editor/main_window/card_list_model.h"
#include "editor/read_back/tform2.h"
#include "support/sim_process.h"
#include "support/sim_sequence.h"
#include "tform1_fixture.h"

namespace {

using namespace std::chrono_literals;

// Card 777 (row 1) is the one programmed; 778 was never programmed and 779 is
// programmed and unchanged, for the count and the filter around it.
class CheckStateTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        CardTables db;
        db.cards[0] = RealisticCard(777, 0x10);
        db.cards[1] = RealisticCard(778, 0x11);
        db.cards[2] = RealisticCard(779, 0x12);
        db.cards[2].ProgDate = db.cards[2].EditDate + 1;
        WriteDatabase(db);
        StartWindow();
        SelectRow(1);
    }

    void UseSim(const std::vector<std::string>& options) {
        sim = std::make_unique<SimProcess>(UOO9KT_SIM_PATH, options);
        const std::string path = sim->Path();
        form->setDriverFactory([path] { return std::make_unique<SerialCableDriver>(path); });
    }
    // "Программировать" on the selected card, to its end.
    void ProgramByButton() {
        W<QPushButton>("ProgBtn")->click();
        ASSERT_TRUE(WaitUntil([&] { return !form->progRunning() && form->progThread() == nullptr; }));
        prompts.messages.clear();
    }
    // "Программирование по списку..." on the selected card alone, by itself, to its end.
    void ProgramByLine() {
        bool ended = false;
        WhenModalOpens<LineWindow>([&](LineWindow& line) {
            line.findChild<QRadioButton*>("selectedSource")->click();
            line.findChild<QCheckBox*>("autoBox")->setChecked(true);
            line.findChild<QPushButton*>("startBtn")->click();
            ended = WaitUntil([&] { return !line.running(); }, 60s);
            line.reject();
        });
        Choose("lineAction");
        ASSERT_TRUE(ended);
    }

    CardListModel& List() { return form->cardList(); }
    QString Tip(int row) { return List().data(List().index(row - 1, 2), Qt::ToolTipRole).toString(); }
    QImage Mark(int row) {
        return List().data(List().index(row - 1, 0), Qt::DecorationRole).value<QIcon>().pixmap(10).toImage();
    }
    QCheckBox* Filter() { return W<QCheckBox>("StaleFilterBox"); }
    bool Hidden(int row) { return W<QTableView>("SetsGrid")->isRowHidden(row - 1); }
    // The state the journal gives card 777, as a restart would read it.
    DeviceState StateFromJournal() {
        return DeviceStatusOf(form->database().cards[0], ProgrammedDevices::FromJournal(form->database().HistoryPath()))
            .state;
    }

    std::unique_ptr<SimProcess> sim;
};

TEST_F(CheckStateTest, ADeviceThatFailedTheLinesCheckIsRedCountedAndFilteredUntilACheckPasses) {
    const QImage never = Mark(2), programmed = Mark(3);
    EXPECT_EQ(Filter()->text(), "Требуют программирования: 2");

    UseSim({"--no-pacing", "--fault", "not-kept"});
    ProgramByLine();
    EXPECT_EQ(List().State(0), DeviceState::VerifyFailed);
    EXPECT_EQ(Tip(1), "Не совпал при проверке");
    EXPECT_EQ(StateFromJournal(), DeviceState::VerifyFailed);
    // Red, and a mark of its own.
    const QImage failed = Mark(1);
    EXPECT_NE(failed, programmed);
    EXPECT_NE(failed, never);
    const QColor centre = failed.pixelColor(5, 2);
    EXPECT_GT(centre.red(), 150);
    EXPECT_LT(centre.green(), 100);
    EXPECT_EQ(Filter()->text(), "Требуют программирования: 2");  // 777 and 778
    Filter()->click();
    SelectRow(2);
    EXPECT_FALSE(Hidden(1));
    EXPECT_TRUE(Hidden(3));
    Filter()->click();

    // A device that keeps its image: the next run passes its check.
    SelectRow(1);
    UseSim({"--no-pacing"});
    ProgramByLine();
    EXPECT_EQ(List().State(0), DeviceState::Programmed);
    EXPECT_EQ(Tip(1), "Запрограммирована");
    EXPECT_EQ(Mark(1), programmed);
    EXPECT_EQ(Filter()->text(), "Требуют программирования: 1");

    // Failed again, then the read-back window shows a device holding the card.
    UseSim({"--no-pacing", "--fault", "not-kept"});
    ProgramByLine();
    ASSERT_EQ(List().State(0), DeviceState::VerifyFailed);
    const std::string image = WriteDeviceImageOf(form->database().cards[0], dir.filePath("device.bin").toStdString());
    UseSim({"--no-pacing", "--image", image});
    QString compared;
    WhenReadBackOpens([&](TForm2& window) {
        compared = window.findChild<QLabel*>("CompareResult")->text();
        window.findChild<QPushButton*>("Button1")->click();
    });
    W<QPushButton>("SpeedButton1")->click();
    ASSERT_TRUE(WaitUntil([&] { return !form->readRunning() && form->readThread() == nullptr; }));
    EXPECT_EQ(compared, QString::fromUtf8(kReadBackEqualText));
    EXPECT_EQ(List().State(0), DeviceState::Programmed);
    EXPECT_EQ(Filter()->text(), "Требуют программирования: 1");
    EXPECT_EQ(StateFromJournal(), DeviceState::Programmed);
    const CardHistory history = ReadCardHistory(form->database().HistoryPath(), 777);
    ASSERT_FALSE(history.entries.empty());
    EXPECT_EQ(history.entries[0].action, "check");
    EXPECT_EQ(history.entries[0].check, CheckResult::Passed);
    EXPECT_EQ(history.entries[0].id, std::optional<std::uint16_t>(std::uint16_t{form->database().cards[0].ProgID}));
    EXPECT_EQ(sim->Violations(), std::vector<std::string>{});
}

// A card changed after programming and then programmed again is
// "Запрограммирована" at once, in the mark, the filter and the count: the
// window must not wait for a restart to read the newer run.
class ProgrammedAgain : public CheckStateTest, public testing::WithParamInterface<bool> {};

TEST_P(ProgrammedAgain, TurnsProgrammedAtOnce) {
    const bool byLine = GetParam();
    UseSim({"--no-pacing"});
    ProgramByButton();
    ASSERT_EQ(List().State(0), DeviceState::Programmed);
    const QImage programmed = Mark(1);

    EnterEditMode();
    Set("PortLoc", "6100");
    Press("BitBtn2");
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    ASSERT_EQ(List().State(0), DeviceState::Changed);
    EXPECT_EQ(Filter()->text(), "Требуют программирования: 2");
    Filter()->click();

    if (byLine)
        ProgramByLine();
    else
        ProgramByButton();
    EXPECT_EQ(List().State(0), DeviceState::Programmed);
    EXPECT_EQ(Tip(1), "Запрограммирована");
    EXPECT_EQ(Mark(1), programmed);
    EXPECT_EQ(Filter()->text(), "Требуют программирования: 1");
    SelectRow(2);
    EXPECT_TRUE(Hidden(1));
    // What a restart would read says the same.
    EXPECT_EQ(StateFromJournal(), DeviceState::Programmed);
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgrammedAgain, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "ByLine" : "ByButton"; });

}  // namespace
