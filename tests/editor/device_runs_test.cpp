// Programming and reading runs of the main window, over a pseudo-terminal with
// uoo9kt-sim on the other end, or over the scripted cable for what the
// simulator cannot show (several cables, a failing driver).
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "device/device_image.h"
#include "device/device_texts.h"
#include "device/serial_cable_driver.h"
#include "editor/main_window/card_list_model.h"
#include "editor/read_back/tform2.h"
#include "support/fake_cable_driver.h"
#include "support/sim_process.h"
#include "tform1_fixture.h"

namespace {

using namespace std::chrono_literals;

// Reads the file unconverted, so two results can be compared byte for byte. A file that cannot be
// opened gives an empty string, not an error.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Pads with zeros to four upper-case digits, so 0x1A becomes "001A". The simulator's log and the
// ProgID fields are both compared in this form.
QString Hex4(unsigned value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); }

// A cable whose closing waits for the test: its worker stays alive after a stop.
struct HeldCable : FakeCableDriver {
    // Keeps a reference, so the flag must outlive the cable. The tests wait for the worker to end
    // before their local flag goes out of scope.
    explicit HeldCable(std::atomic<bool>& release) : release_(release) {}
    // Announces itself through `closing` before it starts to wait, so a test can tell that the
    // exchange is over while the worker is still held here. It then looks at the flag every 5 ms.
    int Close(std::uint32_t handle) override {
        closing.store(true);
        while (!release_.load()) std::this_thread::sleep_for(5ms);
        return FakeCableDriver::Close(handle);
    }
    std::atomic<bool>& release_;
    // Static because the window's factory creates the cable and the test keeps no pointer to it.
    // The value outlives a test, so a test that waits for it must first set it back to false.
    inline static std::atomic<bool> closing{false};
};

// The controls that a programming run disables. ProgBtn is left out because it stays enabled as
// the stop button. A read locks fewer of them: dbActionsBtn, for one, stays usable.
constexpr const char* kRunLocked[] = {"SpeedButton1", "BitBtn1",      "SetsGrid",       "SearchEdit",
                                      "SpeedButton3", "dbActionsBtn", "StaleFilterBox", "PrintBtn"};

class DeviceRunTest : public TForm1Test {
protected:
    // Writes the database before starting the window, so that the window opens on these cards. Row
    // 1 (slot 0) is a normal card, row 2 has an unknown version and row 3 is empty. The two
    // program IDs of slot 0 differ, so a test can see which one moves where.
    void SetUp() override {
        TForm1Test::SetUp();
        db = std::make_unique<CardTables>();
        db->cards[0] = RealisticCard(777, 0x10);
        db->cards[0].ProgID = 0x1111;
        db->cards[0].PrevProgID = 0x2222;
        db->cards[1] = RealisticCard(778, 0x11);
        // Makes the card one that the window refuses to program, with the unknown-version reason.
        db->cards[1].Version = 0;
        WriteDatabase(*db);
        StartWindow();
        // Records what a read hands over instead of opening the modal read-back window, which
        // would wait for an operator. The block is copied, so the tests do not depend on the
        // pointer after the call.
        form->setReadBackViewer([this](const std::uint8_t* block, int generation) {
            shownBlocks.emplace_back(block, block + kSettingsSize);
            shownGenerations.push_back(generation);
        });
    }

    // Starts a fresh simulator with its own log and points the current window at it. Call it after
    // the window exists and before the click that starts a run.
    void UseSim(const std::vector<std::string>& options) {
        sim = std::make_unique<SimProcess>(UOO9KT_SIM_PATH, options);
        UsePort(sim->Path());
    }
    void UsePort(const std::string& path) {
        // The path is captured by value and a new driver is made per call, so one setting serves
        // several runs in a row.
        form->setDriverFactory([path] { return std::make_unique<SerialCableDriver>(path); });
    }
    QPushButton* Button(const char* name) { return W<QPushButton>(name); }
    void Click(const char* name) { Button(name)->click(); }
    // Both conditions are needed: after a stop progRunning() is false at once, while progThread()
    // stays set until the worker has really ended.
    bool ProgIdle() { return !form->progRunning() && form->progThread() == nullptr; }
    bool ReadIdle() { return !form->readRunning() && form->readThread() == nullptr; }
    // Holds as soon as a run is over for the operator, so it may also be checked straight after a
    // stop, while the old worker is still finishing.
    void ExpectIdleWindow() {
        EXPECT_EQ(Button("ProgBtn")->text(), "Программировать");
        EXPECT_EQ(Button("SpeedButton1")->text(), "Считать");
        EXPECT_TRUE(W<QProgressBar>("Progress")->isHidden());
        for (const char* name : kRunLocked) EXPECT_TRUE(Enabled(name)) << name;
        EXPECT_TRUE(Enabled("ProgBtn"));
    }
    std::vector<QString> MessageTexts() {
        std::vector<QString> texts;
        for (const auto& m : prompts.messages) texts.push_back(m.text);
        return texts;
    }

    std::unique_ptr<CardTables> db;
    std::unique_ptr<SimProcess> sim;
    // Filled in step with shownGenerations: entry i of both comes from the same read.
    std::vector<std::vector<std::uint8_t>> shownBlocks;
    std::vector<int> shownGenerations;
};

TEST_F(DeviceRunTest, ProgrammingStampsTheCardReportsAndThenSaves) {
    UseSim({"--no-pacing"});
    SelectRow(1);
    std::string fileDuringMessage;
    // Takes a copy of the file at the moment the message is shown; comparing it later with
    // `before` proves the order of message and save.
    prompts.onMessage = [&](const ScriptedPrompts::Shown&) { fileDuringMessage = FileBytes(DatabasePath()); };
    const std::string before = FileBytes(DatabasePath());

    Click("ProgBtn");
    // These checks must come before WaitUntil, because the caption and the locks are back to
    // normal once the run has ended.
    EXPECT_EQ(Button("ProgBtn")->text(), "Остановить");
    EXPECT_TRUE(Enabled("ProgBtn"));
    EXPECT_FALSE(W<QProgressBar>("Progress")->isHidden());
    for (const char* name : kRunLocked) EXPECT_FALSE(Enabled(name)) << name;
    ASSERT_TRUE(WaitUntil([&] { return ProgIdle(); }));

    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Операция завершена");
    EXPECT_EQ(prompts.messages[0].text, QString::fromUtf8(kProgSucceededText));
    // The file is written after the operator has closed the message.
    EXPECT_EQ(fileDuringMessage, before);

    const SettingsEntry_v20 card = form->database().cards[0];
    const QString id = Hex4(card.ProgID);
    // The log line carries the ID the simulator received, which ties the ID stored in the card to
    // the one in the device.
    EXPECT_EQ(sim->Count("image 358 ok " + id.toStdString()), 1);
    // The IDs shift by one: the old ProgID 0x1111 becomes PrevProgID, and the former 0x2222 is
    // dropped.
    EXPECT_EQ(std::uint16_t{card.PrevProgID}, 0x1111);
    EXPECT_EQ(double{card.ProgDate}, kFixedNow);
    // Programming is not an edit, so EditDate keeps its value while ProgDate takes the current
    // time.
    EXPECT_EQ(double{card.EditDate}, 44000.25);
    EXPECT_EQ(Text("ProgID1"), id);
    EXPECT_EQ(Text("ProgID2"), "1111");
    EXPECT_EQ(form->cardList().data(form->cardList().index(0, 5), Qt::DisplayRole).toString().isEmpty(), false);
    EXPECT_EQ(std::uint16_t{LoadedFile()->cards[0].ProgID}, std::uint16_t{card.ProgID});
    EXPECT_EQ(form->cardList().State(0), DeviceState::Programmed);
    // Two slots are filled. Slot 0 has just been programmed, so only the card in slot 1 is still
    // counted.
    EXPECT_EQ(W<QCheckBox>("StaleFilterBox")->text(), "Требуют программирования: 1");
    ExpectIdleWindow();

    // A second run gives (almost always) another ID.
    Click("ProgBtn");
    ASSERT_TRUE(WaitUntil([&] { return ProgIdle(); }));
    EXPECT_EQ(std::uint16_t{form->database().cards[0].PrevProgID}, std::uint16_t{card.ProgID});
    // A count of 1 also shows that the second ID differs from the first, whose line is still in
    // the same log.
    EXPECT_EQ(sim->Count("image 358 ok " + Hex4(form->database().cards[0].ProgID).toStdString()), 1);
}

// One way for a run to fail. Non-empty simOptions choose the simulator, otherwise a script chooses
// the scripted cable, and with neither the port path does not exist. A null reason leaves out the
// run in that direction.
struct FailureCase {
    const char* name;
    std::vector<std::string> simOptions;  // empty: the scripted cable
    std::function<void(FakeCableDriver&)> script;
    const char* progReason;
    const char* readReason;
    bool hangsUp = false;  // the simulated cable is pulled out
};

// Found by gtest through argument-dependent lookup; it prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class RunFailureTest : public DeviceRunTest, public testing::WithParamInterface<FailureCase> {};

// Programs first, then reads, each where the case gives a reason. Both runs use the same driver
// setting, so the second also shows that a failed run leaves the window able to start another.
TEST_P(RunFailureTest, EachReasonReachesItsMessageAndNothingChanges) {
    const FailureCase& c = GetParam();
    // The backend's line on the port follows the reason.
    std::string portLine;
    if (!c.simOptions.empty()) {
        UseSim(c.simOptions);
        // The port's name is known only once the simulator has started, so the expected line is
        // built after UseSim.
        if (c.hangsUp) portLine = "\nПорт " + sim->Path() + " закрыт: кабель отключён.";
    } else if (c.script) {
        // The script is copied into the factory and applied to each new driver, so the programming
        // run and the read meet the same fault.
        form->setDriverFactory([script = c.script] {
            auto driver = std::make_unique<FakeCableDriver>();
            script(*driver);
            return driver;
        });
    } else {
        // A name inside the test's own temporary folder, where nothing creates it, so the missing
        // port does not depend on the machine.
        const std::string missing = (std::filesystem::path(dir.path().toStdString()) / "no-such-tty").string();
        UsePort(missing);
        portLine = "\nПорт " + missing + " не существует.";
    }
    const std::string before = FileBytes(DatabasePath());
    const SettingsEntry_v20 card = form->database().cards[0];
    SelectRow(1);

    if (c.progReason != nullptr) {
        Click("ProgBtn");
        ASSERT_TRUE(WaitUntil([&] { return ProgIdle(); }));
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].caption, "Внимание");
        EXPECT_EQ(prompts.messages[0].text, QString::fromStdString(ProgFailedText(c.progReason + portLine)));
        // Compares the whole record, so a change to any field by the failed run is caught, not
        // just to the IDs and dates.
        EXPECT_EQ(std::memcmp(&form->database().cards[0], &card, sizeof card), 0);
        ExpectIdleWindow();
    }
    if (c.readReason != nullptr) {
        // Drops the message of the programming run, so that the count of 1 below belongs to the
        // read.
        prompts.messages.clear();
        Click("SpeedButton1");
        ASSERT_TRUE(WaitUntil([&] { return ReadIdle(); }));
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].caption, "Внимание");
        EXPECT_EQ(prompts.messages[0].text, QString::fromStdString(ReadFailedText(c.readReason + portLine)));
        EXPECT_TRUE(shownBlocks.empty());
        ExpectIdleWindow();
    }
    EXPECT_EQ(FileBytes(DatabasePath()), before);
}

// SilentMidTransfer and SilentMidRead share the option silent:3 and differ in which reason is
// null, that is, in which run is made. The last argument turns each name into part of a test name,
// so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Reasons, RunFailureTest,
    testing::Values(
        FailureCase{"NoCable", {}, {}, kReasonNoCable, kReasonNoCable},
        FailureCase{
            "SeveralCables", {}, [](FakeCableDriver& d) { d.cables = 2; }, kReasonSeveralCables, kReasonSeveralCables},
        FailureCase{"DriverFailure",
                    {},
                    [](FakeCableDriver& d) { d.openStatus = 1; },
                    kReasonDriverFailure,
                    kReasonDriverFailure},
        FailureCase{
            "CableError", {}, [](FakeCableDriver& d) { d.writeStatus = 1; }, kReasonCableError, kReasonCableError},
        FailureCase{"DeviceAnswersError",
                    {"--no-pacing", "--fault", "announce-error"},
                    {},
                    kReasonProgDeviceError,
                    kReasonReadDeviceError},
        FailureCase{
            "ErrorMidTransfer", {"--no-pacing", "--fault", "transfer-error:3"}, {}, kReasonProgDeviceError, nullptr},
        FailureCase{"SilentMidTransfer", {"--no-pacing", "--fault", "silent:3"}, {}, kReasonProgDeviceError, nullptr},
        FailureCase{"SilentMidRead", {"--no-pacing", "--fault", "silent:3"}, {}, nullptr, kReasonReadDeviceError},
        FailureCase{
            "CablePulledOutMidTransfer", {"--no-pacing", "--fault", "hang-up:3"}, {}, kReasonCableError, nullptr, true},
        FailureCase{
            "CablePulledOutMidRead", {"--no-pacing", "--fault", "hang-up:3"}, {}, nullptr, kReasonCableError, true},
        FailureCase{
            "BadFrameChecksum", {"--no-pacing", "--fault", "bad-checksum:2"}, {}, nullptr, kReasonReadDeviceError},
        FailureCase{"Oversize", {"--no-pacing", "--fault", "oversize"}, {}, nullptr, kReasonReadDeviceError},
        FailureCase{"DamagedByte", {"--no-pacing", "--fault", "damaged-byte"}, {}, nullptr, kReasonBadData},
        FailureCase{"ShortImage", {"--no-pacing", "--fault", "short-image"}, {}, nullptr, kReasonBadData}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// After a run the window knows what the device holds: a change it would not
// get keeps the card programmed, with the note; one it would get does not.
TEST_F(DeviceRunTest, AfterARunOnlyWhatTheDeviceGetsCounts) {
    UseSim({"--no-pacing"});
    SelectRow(1);
    Click("ProgBtn");
    ASSERT_TRUE(WaitUntil([&] { return ProgIdle(); }));
    // Removes the success message, so the check after the save sees only what the save itself
    // reports.
    prompts.messages.clear();
    auto tip = [&] { return form->cardList().data(form->cardList().index(0, 0), Qt::ToolTipRole).toString(); };
    EXPECT_EQ(tip(), "Запрограммирована");

    // Dates count in days, so 1.0 / 24 is one hour. The save now falls after the run, and a
    // comparison of dates alone would call the card changed.
    now += 1.0 / 24;  // an hour after the run
    EnterEditMode();
    Set("Edit1", "Склад");
    Press("BitBtn2");
    // The text after << is evaluated only when the check fails, which is when messages[0] exists.
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    EXPECT_EQ(form->cardList().State(0), DeviceState::Programmed);
    EXPECT_EQ(tip(), "Запрограммирована (изменены только данные БД)");

    EnterEditMode();
    // Unlike the text in Edit1, this value is part of what the device gets, so the same kind of
    // save now makes the card count as changed.
    Set("PortLoc", "6100");
    Press("BitBtn2");
    EXPECT_EQ(form->cardList().State(0), DeviceState::Changed);
    EXPECT_EQ(tip(), "Изменена после программирования");
}

// Row 3 is the empty slot and row 2 the card with Version 0. Both are refused before the driver
// factory is called, which the counter proves.
TEST_F(DeviceRunTest, EmptySlotAndUnknownVersionStartNoRun) {
    int drivers = 0;
    form->setDriverFactory([&drivers] {
        ++drivers;
        return std::make_unique<FakeCableDriver>();
    });
    SelectRow(3);
    Click("ProgBtn");
    SelectRow(2);
    Click("ProgBtn");
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0].caption, "Внимание");
    EXPECT_EQ(prompts.messages[0].text, QString::fromUtf8(kEmptySlotText));
    EXPECT_EQ(prompts.messages[1].text, QString::fromStdString(ProgFailedText(kReasonUnknownVersion)));
    EXPECT_EQ(drivers, 0);
    EXPECT_TRUE(ProgIdle());
    ExpectIdleWindow();
}

TEST_F(DeviceRunTest, StopMidTransferShowsOneMessageSendsNothingMoreAndKeepsTheCard) {
    UseSim({"--no-pacing", "--fault", "silent:4"});
    const std::string before = FileBytes(DatabasePath());
    const SettingsEntry_v20 card = form->database().cards[0];
    SelectRow(1);
    Click("ProgBtn");
    // Waits until the simulator has fallen silent, so the stop lands in the middle of the transfer
    // and not before it.
    ASSERT_TRUE(sim->WaitFor("silent"));
    Click("ProgBtn");
    // The window is idle at once, before the worker has ended.
    ASSERT_EQ(prompts.messages.size(), 1u);
    // Checked with no waiting since the click: the stop itself shows the message and unlocks the
    // window, without help from the worker.
    EXPECT_EQ(prompts.messages[0].caption, "Операция не завершена");
    EXPECT_EQ(prompts.messages[0].text, QString::fromUtf8(kProgStoppedText));
    ExpectIdleWindow();
    ASSERT_TRUE(WaitUntil([&] { return ProgIdle(); }));
    // The worker has already ended; the extra time would let a late second message or a late line
    // in the simulator's log show up.
    QTest::qWait(300);
    EXPECT_EQ(prompts.messages.size(), 1u);
    // The simulator logs what it receives, so "silent" as the last line means that nothing arrived
    // after the stop.
    EXPECT_EQ(sim->Lines().back(), "silent");
    EXPECT_EQ(std::memcmp(&form->database().cards[0], &card, sizeof card), 0);
    EXPECT_EQ(FileBytes(DatabasePath()), before);
}

TEST_F(DeviceRunTest, ProgressMovesAndStopAnswersWhileTheDeviceNeverAnswers) {
    UseSim({"--no-pacing", "--fault", "never-ready"});
    SelectRow(1);
    Click("SpeedButton1");
    EXPECT_EQ(Button("SpeedButton1")->text(), "Остановить");
    for (const char* name : {"ProgBtn", "BitBtn1", "SetsGrid", "PrintBtn"}) EXPECT_FALSE(Enabled(name)) << name;
    // Reading leaves the database menu and search usable: it touches no card.
    EXPECT_TRUE(Enabled("dbActionsBtn"));
    // Waits for the second request, so the worker is known to be repeating itself when the
    // progress bar is watched.
    ASSERT_TRUE(sim->WaitFor("rx READ", 2));
    auto* bar = W<QProgressBar>("Progress");
    // Collects distinct values. Three of them prove that the bar moves, without fixing its range,
    // step or direction.
    std::set<int> seen;
    ASSERT_TRUE(WaitUntil([&] {
        seen.insert(bar->value());
        return seen.size() >= 3;
    }));
    Click("SpeedButton1");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Внимание");
    EXPECT_EQ(prompts.messages[0].text, QString::fromUtf8(kReadStoppedText));
    ExpectIdleWindow();
    ASSERT_TRUE(WaitUntil([&] { return ReadIdle(); }));
    // The first wait lets the log settle after the stop; during the second the number of lines
    // must not grow, as it would if requests were still being sent.
    QTest::qWait(700);
    const std::size_t lines = sim->Lines().size();
    QTest::qWait(700);
    EXPECT_EQ(sim->Lines().size(), lines);
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(shownBlocks.empty());
}

TEST_F(DeviceRunTest, NewRunWaitsUntilTheStoppedWorkerHasEnded) {
    std::atomic<bool> release{false};
    int drivers = 0;
    form->setDriverFactory([&] {
        ++drivers;
        return std::make_unique<HeldCable>(release);
    });
    SelectRow(1);
    Click("ProgBtn");
    // The second click stops the run. The message comes at once, but the worker hangs in
    // HeldCable::Close, so progThread() stays set.
    Click("ProgBtn");
    ASSERT_EQ(prompts.messages.size(), 1u);
    ASSERT_NE(form->progThread(), nullptr);
    Click("ProgBtn");  // the old worker still holds the cable
    EXPECT_EQ(drivers, 1);
    EXPECT_FALSE(form->progRunning());
    EXPECT_EQ(Button("ProgBtn")->text(), "Программировать");

    release = true;
    // Waits for the thread alone, since progRunning() has been false since the stop.
    ASSERT_TRUE(WaitUntil([&] { return form->progThread() == nullptr; }));
    // The flag stays true, so this second cable closes without being held.
    Click("ProgBtn");
    EXPECT_EQ(drivers, 2);
    EXPECT_TRUE(form->progRunning());
    Click("ProgBtn");
    ASSERT_TRUE(WaitUntil([&] { return ProgIdle(); }));
    // One message for each of the two stops; the click that was refused in between added none.
    EXPECT_EQ(prompts.messages.size(), 2u);
}

TEST_F(DeviceRunTest, ClosingAsTheWorkerEndsSkipsItsStepButRecordsAProgrammedDevice) {
    std::atomic<bool> release{false};
    // The flag is shared by all tests in the process and may still be true from an earlier one,
    // which would end the wait below too early.
    HeldCable::closing = false;
    form->setDriverFactory([&] {
        auto cable = std::make_unique<HeldCable>(release);
        // A device taking the whole image: twelve frames, the end frame, then "OK".
        cable->replies = {"READYNEXT"};
        for (int i = 0; i < 12; ++i) cable->replies.push_back("NEXT");
        cable->replies.push_back("OK");
        return cable;
    });
    SelectRow(1);
    Click("ProgBtn");
    ASSERT_TRUE(WaitUntil([] { return HeldCable::closing.load(); }));
    // The worker is past its exchange and not yet at its hand-over.
    std::thread releaser([&] {
        // The release has to come from another thread, because form->close() blocks this one until
        // the worker has ended. The delay gives close() time to begin while the worker is still
        // held.
        std::this_thread::sleep_for(300ms);
        release = true;
    });
    form->close();
    // Must be joined before it goes out of scope: destroying a joinable std::thread ends the
    // program.
    releaser.join();
    EXPECT_EQ(form->progThread(), nullptr);
    // The success message is skipped because the window is closing, yet the checks below find the
    // run recorded, since the device already holds the new image.
    EXPECT_TRUE(prompts.messages.empty());
    const SettingsEntry_v20 card = LoadedFile()->cards[0];
    EXPECT_EQ(std::uint16_t{card.PrevProgID}, 0x1111);
    EXPECT_EQ(double{card.ProgDate}, kFixedNow);
    // The record in memory and the one in the file agree byte for byte, so the stamp was saved and
    // not just set in the window.
    EXPECT_EQ(std::memcmp(&card, &form->database().cards[0], sizeof card), 0);
}

// A device image of `generation` as a file for the simulator to send.
std::string WriteImage(const QString& folder, const SettingsEntry_v20& card, int generation) {
    std::uint8_t image[kImageLengthGen2];
    std::uint16_t crc = 0;
    // A fixed seed gives the same image on every test run.
    std::mt19937 random(7);
    const int length = BuildDeviceImage(&card, image, &crc, generation, random);
    const std::string path = (folder + QStringLiteral("/image%1.bin").arg(generation)).toStdString();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the simulator opens it. Only the length returned for this generation is written.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image), length);
    return path;
}

TEST_F(DeviceRunTest, ReadingShowsTheBlockOfEitherGenerationAndChangesNoCard) {
    const std::string before = FileBytes(DatabasePath());
    for (int generation : {1, 2}) {
        SCOPED_TRACE(generation);
        const std::string image = WriteImage(dir.path(), db->cards[0], generation);
        UseSim({"--no-pacing", "--image", image});
        // One buffer size serves both generations; the length passed to ParseDeviceImage below
        // tells how much of it counts.
        std::vector<std::uint8_t> bytes(kImageLengthGen2);
        std::ifstream(image, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), bytes.size());
        std::uint8_t expected[kSettingsSize];
        std::int32_t expectedGeneration = 0;
        // The expected block comes from parsing the same file directly, so the comparison shows
        // that the transfer and the hand-over to the viewer lose or alter nothing.
        ASSERT_TRUE(ParseDeviceImage(bytes.data(), generation == 1 ? kImageLengthGen1 : kImageLengthGen2, expected,
                                     &expectedGeneration));

        Click("SpeedButton1");
        ASSERT_TRUE(WaitUntil([&] { return ReadIdle(); }));
        EXPECT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
        ASSERT_EQ(shownBlocks.size(), 1u);
        EXPECT_EQ(shownGenerations[0], generation);
        EXPECT_EQ(std::memcmp(shownBlocks[0].data(), expected, kSettingsSize), 0);
        EXPECT_EQ(sim->Count("tx end"), 1);
        ExpectIdleWindow();
        EXPECT_FALSE(form->editMode());
        // Emptied for the next generation, so that the size check and index 0 again refer to a
        // single read.
        shownBlocks.clear();
        shownGenerations.clear();
    }
    EXPECT_EQ(FileBytes(DatabasePath()), before);
}

// Built on TForm1Test because DeviceRunTest installs a recording viewer, which would keep the real
// window from opening.
TEST_F(TForm1Test, ASuccessfulReadOpensTheFilledReadBackWindowModally) {
    StartWindow();
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing"});
    const std::string path = sim.Path();
    form->setDriverFactory([path] { return std::make_unique<SerialCableDriver>(path); });
    QString shownCode;
    bool closedByButton = false;
    // Set up before the read, because the window is modal and must be closed from inside this
    // handler for the run to finish. The text is taken before the click that closes the window.
    WhenReadBackOpens([&](TForm2& window) {
        shownCode = window.findChild<QLineEdit*>("CodeUoo")->text();
        window.findChild<QPushButton*>("Button1")->click();
        closedByButton = true;
    });
    W<QPushButton>("SpeedButton1")->click();
    ASSERT_TRUE(WaitUntil([&] { return !form->readRunning() && form->readThread() == nullptr; }));
    EXPECT_TRUE(closedByButton);
    // The device code of the simulator's stock image.
    EXPECT_EQ(shownCode, "1");
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(DeviceRunTest, ClosingDuringARunStopsItWithoutHangOrMessage) {
    UseSim({"--no-pacing", "--fault", "never-ready"});
    SelectRow(1);
    Click("ProgBtn");
    // Makes sure the worker is talking to the device, so that close() meets a run in full
    // progress.
    ASSERT_TRUE(sim->WaitFor("rx WRITE"));
    form->close();
    EXPECT_EQ(form->progThread(), nullptr);
    EXPECT_TRUE(prompts.messages.empty());

    // Destroyed without being closed, during a read.
    form.reset();
    StartWindow();
    // The driver factory was set on the window just destroyed, so the new one needs its own.
    UseSim({"--no-pacing", "--fault", "never-ready"});
    Click("SpeedButton1");
    ASSERT_TRUE(sim->WaitFor("rx READ"));
    // Destroys the window while its read is still going, so the destructor has to end the worker
    // without close() having been called.
    form.reset();
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(DeviceRunTest, ClosingRightAfterTheStartStillEndsTheRun) {
    // The stop may come before the worker has opened the cable.
    UseSim({"--no-pacing", "--fault", "never-ready"});
    SelectRow(1);
    // How far the worker gets before the stop depends on thread scheduling, so several rounds give
    // different timings a chance.
    for (int i = 0; i < 5; ++i) {
        Click("ProgBtn");
        form->close();
        EXPECT_EQ(form->progThread(), nullptr);
        form.reset();
        StartWindow();
        // Each new window is pointed at the simulator that is already running, so all rounds share
        // one port.
        UsePort(sim->Path());
        SelectRow(1);
    }
    EXPECT_TRUE(prompts.messages.empty());
}

}  // namespace
