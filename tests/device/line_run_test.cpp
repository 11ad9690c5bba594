// The programming line over a pseudo-terminal, against a sequence of simulated
// devices that come and go: both ways of waiting, a foreign device, a device
// that reads back something else, one that falls silent in a write, the stops
// and the retry of the failed cards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "db/card/cp1251.h"
#include "db/storage/card_database.h"
#include "device/device_image.h"
#include "device/line/line_queue.h"
#include "device/line/line_run.h"
#include "device/serial_cable_driver.h"
#include "support/sim_process.h"
#include "support/sim_sequence.h"
#include "support/test_cards.h"

namespace {

using namespace std::chrono_literals;

constexpr double kNow = 45000.75;

// Runs `act` on a thread of its own once the simulator has printed `line`.
class WhenSim {
public:
    WhenSim(SimProcess& sim, std::string line, int times, std::function<void()> act)
        : thread_([&sim, line = std::move(line), times, act = std::move(act)] {
              if (sim.WaitFor(line, times, 60s)) act();
          }) {}
    ~WhenSim() { thread_.join(); }

private:
    std::thread thread_;
};

// The operator of the tests: attaches the devices of the sequence in turn and
// presses the button when the next has come; answers for a foreign device.
class SimLineHost : public LineHost {
public:
    SimLineHost(SimProcess& sim, CardTable& cards) : sim_(sim), cards_(cards) {}

    std::unique_ptr<CableDriver> NewDriver() override {
        if (portMissingFor > 0) {
            --portMissingFor;
            return std::make_unique<SerialCableDriver>("/dev/no-such-port");
        }
        return std::make_unique<SerialCableDriver>(sim_.Path());
    }
    OperatorAnswer WaitForOperator(const LineItem&) override {
        ++attached;
        return sim_.WaitFor("device " + std::to_string(attached) + " attached", 1, 60s) ? OperatorAnswer::Attached
                                                                                        : OperatorAnswer::End;
    }
    bool WriteForeign(const LineItem&, const std::string& text) override {
        foreignAsked.push_back(text);
        return writeForeign;
    }
    std::string Record(const LineItem& item, std::uint16_t newProgId, bool checkFollows) override {
        StampProgrammedCard(cards_[static_cast<std::size_t>(item.slot)], newProgId, kNow);
        recorded.push_back(item.code);
        checksAnnounced.push_back(checkFollows);
        return {};
    }
    void RecordCheck(const LineItem& item, std::uint16_t newProgId, CheckResult result,
                     const std::vector<std::string>& fields) override {
        checks.push_back({item.code, newProgId, result, fields});
    }
    double Now() override { return kNow; }
    void Show(LinePhase phase, const LineItem&) override { phases.push_back(phase); }
    void WriteProgress(const LineItem&, int bytes, int total) override {
        sent.push_back(bytes);
        imageLength = total;
    }

    std::vector<LinePhase> phases;
    std::vector<int> sent;  // image bytes out after each frame of the writes
    int imageLength = 0;

    struct Check {
        std::uint32_t code;
        std::uint16_t id;
        CheckResult result;
        std::vector<std::string> fields;
    };
    std::vector<bool> checksAnnounced;  // by each Record: a check follows
    std::vector<Check> checks;

    int attached = 0;
    int portMissingFor = 0;  // the next runs find no port
    bool writeForeign = false;
    std::vector<std::string> foreignAsked;
    std::vector<std::uint32_t> recorded;

private:
    SimProcess& sim_;
    CardTable& cards_;
};

class LineOverPty : public testing::Test {
protected:
    void SetUp() override {
        const char* objects[] = {"Аптека на Ленина", "Школа №5", "Магазин «Уют»", "Склад", "Офис"};
        for (int i = 0; i < 5; ++i) {
            SettingsEntry_v20& card = cards->at(static_cast<std::size_t>(i));
            card = RealisticCard(101 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(0x20 + i));
            SetCardText(card.Object, *Utf8ToCp1251(objects[i]));
            card.ProgDate = 0;
            card.ProgID = 0x1111;
        }
    }

    // The simulator with devices in turn: "blank" or an image file each.
    void StartSim(const std::vector<std::string>& devices, const std::vector<std::string>& more = {}) {
        sim = StartSimSequence(UOO9KT_SIM_PATH, devices, more);
        host = std::make_unique<SimLineHost>(*sim, *cards);
    }

    // An image file of the card in `slot`, as a device it was written into holds it.
    std::string ImageOf(int slot) {
        return WriteDeviceImageOf(cards->at(static_cast<std::size_t>(slot)),
                                  testing::TempDir() + "uoo9kt_line_image_" + std::to_string(getpid()) + ".bin");
    }

    LineRun MakeLine(LineWaiting waiting, bool verify = true) {
        LineOptions options;
        options.waiting = waiting;
        options.verify = verify;
        return LineRun(*cards, StaleQueue(*cards, ProgrammedDevices{}), options, std::mt19937(3));
    }

    // Lines the simulator printed for device `n`, from its coming to its going.
    std::vector<std::string> DeviceLines(int n) {
        const std::vector<std::string>& lines = sim->Lines();
        auto from = std::find(lines.begin(), lines.end(), "device " + std::to_string(n) + " attached");
        auto to = std::find(from, lines.end(), "device " + std::to_string(n) + " gone");
        return {from, to};
    }
    int Count(const std::vector<std::string>& lines, const std::string& prefix) {
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    std::vector<LineStatus> Statuses(const LineRun& line) {
        std::vector<LineStatus> statuses;
        for (const LineItem& item : line.Items()) statuses.push_back(item.status);
        return statuses;
    }
    void ExpectRecordedAsTaken(const LineRun& line) {
        for (const LineItem& item : line.Items()) {
            const SettingsEntry_v20& card = cards->at(static_cast<std::size_t>(item.slot));
            if (!item.newId) {
                EXPECT_EQ(+card.ProgID, 0x1111) << item.code;
                continue;
            }
            EXPECT_EQ(+card.ProgID, *item.newId) << item.code;
            EXPECT_EQ(+card.ProgDate, kNow);
            EXPECT_EQ(sim->Count("image 358 ok " + ProgIdText(*item.newId)), 1) << item.code;
        }
        EXPECT_EQ(sim->Violations(), std::vector<std::string>{});
    }

    std::unique_ptr<CardTable> cards = std::make_unique<CardTable>();
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<SimLineHost> host;
};

class LineWaitingModes : public LineOverPty, public testing::WithParamInterface<LineWaiting> {};

TEST_P(LineWaitingModes, FiveNewDevicesAreProgrammedAndCheckedOneEach) {
    StartSim(BlankDevices(5));
    LineRun line = MakeLine(GetParam());
    EXPECT_EQ(line.Run(*host), LineEnd::Finished);
    EXPECT_THAT(Statuses(line), testing::Each(LineStatus::Done));
    ASSERT_EQ(line.Rows().size(), 5u);
    for (int n = 1; n <= 5; ++n) {
        const LineReportRow& row = line.Rows()[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(row.code, 100u + static_cast<std::uint32_t>(n));
        EXPECT_EQ(row.deviceCode, 0u);  // new from the factory
        // Each device: read, written once, read back.
        const std::vector<std::string> lines = DeviceLines(n);
        EXPECT_EQ(Count(lines, "image 358 ok " + ProgIdText(*row.newId)), 1) << n;
        EXPECT_EQ(Count(lines, "rx WRITE"), 1) << n;
    }
    EXPECT_EQ(host->recorded, (std::vector<std::uint32_t>{101, 102, 103, 104, 105}));
    // Each run announced its check, and the check's outcome came for the ID the device took.
    EXPECT_THAT(host->checksAnnounced, testing::Each(true));
    ASSERT_EQ(host->checks.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(host->checks[i].code, line.Rows()[i].code);
        EXPECT_EQ(host->checks[i].id, *line.Rows()[i].newId);
        EXPECT_EQ(host->checks[i].result, CheckResult::Passed);
        EXPECT_THAT(host->checks[i].fields, testing::IsEmpty());
    }
    ExpectRecordedAsTaken(line);
}

INSTANTIATE_TEST_SUITE_P(Waiting, LineWaitingModes, testing::Values(LineWaiting::Button, LineWaiting::Automatic),
                         [](const testing::TestParamInfo<LineWaiting>& info) {
                             return info.param == LineWaiting::Button ? "Button" : "Automatic";
                         });

TEST_F(LineOverPty, AForeignDeviceIsNotWrittenAndItsCardGoesToTheNextDevice) {
    // The third device holds card 105's code: it belongs to another site.
    StartSim({"blank", "blank", ImageOf(4), "blank", "blank", "blank"});
    LineRun line = MakeLine(LineWaiting::Automatic);
    EXPECT_EQ(line.Run(*host), LineEnd::Finished);
    EXPECT_THAT(Statuses(line), testing::Each(LineStatus::Done));
    ASSERT_EQ(line.Rows().size(), 6u);
    const LineReportRow& refused = line.Rows()[2];
    EXPECT_EQ(refused.status, LineStatus::Foreign);
    EXPECT_EQ(refused.code, 103u);
    EXPECT_EQ(refused.deviceCode, 105u);
    EXPECT_EQ(refused.message, "В приборе записан код 105 (карточка «Офис»), а записывается карточка 103");
    EXPECT_FALSE(refused.newId);
    EXPECT_EQ(host->foreignAsked, std::vector<std::string>{refused.message});
    // Read, never written; card 103 went to the device after it.
    EXPECT_EQ(Count(DeviceLines(3), "rx WRITE"), 0);
    EXPECT_GE(Count(DeviceLines(3), "rx READ"), 1);
    EXPECT_EQ(line.Rows()[3].code, 103u);
    EXPECT_EQ(line.Rows()[3].status, LineStatus::Done);
    EXPECT_EQ(Count(DeviceLines(4), "image 358 ok " + ProgIdText(*line.Rows()[3].newId)), 1);
    ExpectRecordedAsTaken(line);
}

TEST_F(LineOverPty, AForeignDeviceIsWrittenWhenTheOperatorSaysSo) {
    StartSim({ImageOf(4)});
    cards->at(1).EditDate = 0;  // only card 101 and the others after it
    for (std::size_t slot = 2; slot < 5; ++slot) cards->at(slot).ProgDate = 46000;
    host->writeForeign = true;
    LineRun line = MakeLine(LineWaiting::Button);
    EXPECT_EQ(line.Run(*host), LineEnd::Finished);
    ASSERT_EQ(line.Rows().size(), 1u);
    EXPECT_EQ(line.Rows()[0].status, LineStatus::Done);
    EXPECT_EQ(line.Rows()[0].deviceCode, 105u);
    EXPECT_EQ(line.Rows()[0].message,
              "В приборе записан код 105 (карточка «Офис»), а записывается карточка 101, "
              "записан по решению оператора");
    ExpectRecordedAsTaken(line);
}

TEST_F(LineOverPty, AReadBackThatDiffersIsToldAndTheCardStaysRecorded) {
    // The second device says "OK" but keeps its old image.
    StartSim(BlankDevices(5), {"--fault", "not-kept", "--fault-device", "2"});
    LineRun line = MakeLine(LineWaiting::Automatic);
    EXPECT_EQ(line.Run(*host), LineEnd::Finished);
    EXPECT_THAT(Statuses(line), testing::ElementsAre(LineStatus::Done, LineStatus::Differs, LineStatus::Done,
                                                     LineStatus::Done, LineStatus::Done));
    const LineItem& differs = line.Items()[1];
    EXPECT_THAT(differs.message, testing::StartsWith("не совпадает: "));
    EXPECT_THAT(differs.message, testing::HasSubstr("Код УО"));
    // Never a value: the message may not show a PIN.
    EXPECT_THAT(differs.message, testing::Not(testing::HasSubstr("1234")));
    // The device answered "OK": the card carries the ID it was given.
    ASSERT_TRUE(differs.newId);
    EXPECT_EQ(+cards->at(1).ProgID, *differs.newId);
    EXPECT_EQ(sim->Count("image 358 not kept " + ProgIdText(*differs.newId)), 1);
    // The outcome the journal gets names the fields, never their values.
    ASSERT_EQ(host->checks.size(), 5u);
    EXPECT_EQ(host->checks[1].code, 102u);
    EXPECT_EQ(host->checks[1].id, *differs.newId);
    EXPECT_EQ(host->checks[1].result, CheckResult::Differed);
    EXPECT_THAT(host->checks[1].fields, testing::Contains("KodUoo"));
    EXPECT_EQ(host->checks[0].result, CheckResult::Passed);
}

// A check cut off (the window closed, Ctrl+C) leaves a device not read back,
// and is recorded so; a line without checks announces none and records none.
TEST_F(LineOverPty, ACheckCutOffIsADeviceNotReadBackAndALineWithoutChecksRecordsNone) {
    StartSim(BlankDevices(2));
    LineRun checked = MakeLine(LineWaiting::Automatic);
    {
        // The device's second read is the check after its write.
        WhenSim stop(*sim, "rx READ", 2, [&checked] { checked.StopNow(); });
        EXPECT_EQ(checked.Run(*host), LineEnd::Stopped);
    }
    ASSERT_EQ(host->checks.size(), 1u);
    EXPECT_EQ(host->checks[0].code, 101u);
    EXPECT_EQ(host->checks[0].result, CheckResult::Unread);
    EXPECT_EQ(host->checks[0].id, *checked.Items()[0].newId);
    EXPECT_EQ(checked.Items()[0].message, "записан, проверка остановлена");

    cards->at(0).EditDate = 0;  // card 101 out of use: 102 and the rest
    LineRun unchecked = MakeLine(LineWaiting::Automatic, false);
    {
        WhenSim stop(*sim, "rx WRITE", 2, [&unchecked] { unchecked.StopAfterDevice(); });
        EXPECT_EQ(unchecked.Run(*host), LineEnd::Stopped);
    }
    EXPECT_EQ(host->recorded, (std::vector<std::uint32_t>{101, 102}));
    EXPECT_EQ(host->checksAnnounced, (std::vector<bool>{true, false}));
    EXPECT_EQ(host->checks.size(), 1u);
}

TEST_F(LineOverPty, ADeviceSilentInAWriteFailsItsCardAndTheRetryDoesItOnAnother) {
    StartSim(BlankDevices(6), {"--fault", "write-silent:3", "--fault-device", "2"});
    LineRun line = MakeLine(LineWaiting::Automatic);
    EXPECT_EQ(line.Run(*host), LineEnd::Finished);
    EXPECT_THAT(Statuses(line), testing::ElementsAre(LineStatus::Done, LineStatus::Failed, LineStatus::Done,
                                                     LineStatus::Done, LineStatus::Done));
    EXPECT_EQ(line.Items()[1].message, "запись: УОО вернул ошибку при программировании");
    EXPECT_FALSE(line.Items()[1].newId);
    EXPECT_EQ(+cards->at(1).ProgID, 0x1111);

    // "Повторить неудачные": the failed card alone, on the device that comes next.
    EXPECT_EQ(line.RetryFailed(), 1);
    EXPECT_EQ(line.Run(*host), LineEnd::Finished);
    EXPECT_THAT(Statuses(line), testing::Each(LineStatus::Done));
    ASSERT_EQ(line.Rows().size(), 6u);
    EXPECT_EQ(line.Rows()[5].code, 102u);
    EXPECT_EQ(Count(DeviceLines(6), "image 358 ok " + ProgIdText(*line.Rows()[5].newId)), 1);
    ExpectRecordedAsTaken(line);
}

// "Стоп" during a write: that device is finished, checked and recorded, then the line ends.
TEST_F(LineOverPty, StopAfterTheDeviceLetsTheWriteUnderWayFinish) {
    StartSim(BlankDevices(5));
    LineRun line = MakeLine(LineWaiting::Automatic);
    {
        WhenSim stop(*sim, "rx frame 5 32 ok", 2, [&line] { line.StopAfterDevice(); });
        EXPECT_EQ(line.Run(*host), LineEnd::Stopped);
    }
    EXPECT_THAT(Statuses(line), testing::ElementsAre(LineStatus::Done, LineStatus::Done, LineStatus::Waiting,
                                                     LineStatus::Waiting, LineStatus::Waiting));
    EXPECT_EQ(sim->Count("rx WRITE"), 2);
    ExpectRecordedAsTaken(line);
}

// The window closed, or Ctrl+C, during a write: nothing more goes to the
// device; the card was not written and stays as it was.
TEST_F(LineOverPty, StopNowInAWriteLeavesTheCardUnwritten) {
    StartSim(BlankDevices(5));
    LineRun line = MakeLine(LineWaiting::Automatic);
    {
        WhenSim stop(*sim, "rx frame 5 32 ok", 2, [&line] { line.StopNow(); });
        EXPECT_EQ(line.Run(*host), LineEnd::Stopped);
    }
    EXPECT_THAT(Statuses(line), testing::ElementsAre(LineStatus::Done, LineStatus::Waiting, LineStatus::Waiting,
                                                     LineStatus::Waiting, LineStatus::Waiting));
    EXPECT_EQ(line.Items()[1].message, "запись остановлена, прибор не записан");
    EXPECT_EQ(Count(DeviceLines(2), "image 358"), 0);
    EXPECT_EQ(Count(DeviceLines(2), "rx frame 7"), 0);
    ExpectRecordedAsTaken(line);
}

// A port that does not open is a device not there yet: the line waits on.
TEST_F(LineOverPty, APortThatDoesNotOpenIsADeviceNotThereYet) {
    StartSim(BlankDevices(1));
    cards->at(1).EditDate = 0;
    for (std::size_t slot = 2; slot < 5; ++slot) cards->at(slot).ProgDate = 46000;
    host->portMissingFor = 3;
    LineRun line = MakeLine(LineWaiting::Automatic);
    EXPECT_EQ(line.Run(*host), LineEnd::Finished);
    EXPECT_EQ(host->portMissingFor, 0);
    ASSERT_EQ(line.Rows().size(), 1u);
    EXPECT_EQ(line.Rows()[0].status, LineStatus::Done);
}

// Between devices a stop ends the wait at once, and the skip passes the card by.
TEST_F(LineOverPty, WaitsEndAtAStopAndPassACardByAtASkip) {
    StartSim(BlankDevices(1));
    LineRun line = MakeLine(LineWaiting::Automatic);
    auto skipped = std::chrono::steady_clock::time_point{};
    {
        // Once the only device has gone, nothing will answer for card 102.
        WhenSim skip(*sim, "device 1 gone", 1, [&] {
            std::this_thread::sleep_for(300ms);
            line.SkipCard();
            std::this_thread::sleep_for(300ms);
            skipped = std::chrono::steady_clock::now();
            line.StopAfterDevice();
        });
        EXPECT_EQ(line.Run(*host), LineEnd::Stopped);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - skipped, 1500ms);
    EXPECT_THAT(Statuses(line), testing::ElementsAre(LineStatus::Done, LineStatus::Skipped, LineStatus::Waiting,
                                                     LineStatus::Waiting, LineStatus::Waiting));
    EXPECT_EQ(line.Rows().back().status, LineStatus::Skipped);
}

struct PhasesCase {
    const char* name;
    LineWaiting waiting;
    int portMissingFor;  // the probes that find no port before the device is there
    std::vector<LinePhase> phases;
};

class LinePhases : public LineOverPty, public testing::WithParamInterface<PhasesCase> {
protected:
    void SetUp() override {
        LineOverPty::SetUp();
        // Card 101 alone needs programming.
        for (std::size_t slot = 1; slot < 5; ++slot) cards->at(slot).ProgDate = 46000;
    }
};

// What the line says it does, in order, for one card: why no device comes is
// told only once a probe has found nothing, never before; reading starts once
// the device took up the request; the write tells its progress frame by frame.
TEST_P(LinePhases, TheLineSaysWhatItDoesInOrder) {
    const PhasesCase& c = GetParam();
    StartSim(BlankDevices(1));
    host->portMissingFor = c.portMissingFor;
    LineRun line = MakeLine(c.waiting);
    EXPECT_EQ(line.Run(*host), LineEnd::Finished);
    EXPECT_EQ(host->phases, c.phases);
    ASSERT_GE(host->sent.size(), 2u);
    EXPECT_TRUE(std::is_sorted(host->sent.begin(), host->sent.end()));
    EXPECT_EQ(host->sent.back(), 358);
    EXPECT_EQ(host->imageLength, 358);
    ExpectRecordedAsTaken(line);
}

constexpr LinePhase kWorkPhases[] = {LinePhase::Reading, LinePhase::Writing, LinePhase::Recording, LinePhase::Checking};

std::vector<LinePhase> Then(std::vector<LinePhase> waiting) {
    waiting.insert(waiting.end(), std::begin(kWorkPhases), std::end(kWorkPhases));
    return waiting;
}

INSTANTIATE_TEST_SUITE_P(Waits, LinePhases,
                         testing::Values(PhasesCase{"ButtonDeviceThere", LineWaiting::Button, 0,
                                                    Then({LinePhase::WaitingForOperator, LinePhase::WaitingForDevice})},
                                         PhasesCase{"AutomaticDeviceThere", LineWaiting::Automatic, 0,
                                                    Then({LinePhase::WaitingForDevice})},
                                         PhasesCase{"AutomaticPortLate", LineWaiting::Automatic, 3,
                                                    Then({LinePhase::WaitingForDevice, LinePhase::NoDevice})},
                                         PhasesCase{"ButtonPortLate", LineWaiting::Button, 2,
                                                    Then({LinePhase::WaitingForOperator, LinePhase::WaitingForDevice,
                                                          LinePhase::NoDevice})}),
                         [](const testing::TestParamInfo<PhasesCase>& info) { return std::string(info.param.name); });

TEST(LinePhaseTexts, WhyNothingComesIsSaidOnlyAfterAProbe) {
    LineItem item;
    item.code = 456;
    item.object = "Аптека";
    EXPECT_EQ(LinePhaseText(LinePhase::WaitingForDevice, item), "Ожидание прибора для карточки 456 («Аптека»)…");
    EXPECT_EQ(LinePhaseText(LinePhase::NoDevice, item),
              "Ожидание прибора для карточки 456 («Аптека»): порт не открывается или прибор не отвечает");
    EXPECT_EQ(LinePhaseText(LinePhase::Reading, item), "Чтение прибора для карточки 456 («Аптека»)…");
}

// A device taken away in the middle of a read, before its image was whole,
// gets no "ERROR" after its silence: by then the next device may be on the
// cable, and the word was never meant for it.
TEST_F(LineOverPty, ADeviceTakenAwayInAReadLeavesNoWordForTheNextOne) {
    // Device 1 falls silent after three frames of the first read and goes;
    // device 2 is on the cable well before the read gives up.
    sim = std::make_unique<SimProcess>(UOO9KT_SIM_PATH,
                                       std::vector<std::string>{"--no-pacing", "--stay", "1200", "--away", "300",
                                                                "--device", "blank", "--device", "blank", "--fault",
                                                                "silent:3", "--fault-device", "1"});
    host = std::make_unique<SimLineHost>(*sim, *cards);
    for (std::size_t slot = 1; slot < 5; ++slot) cards->at(slot).ProgDate = 46000;
    LineRun line = MakeLine(LineWaiting::Button);
    EXPECT_EQ(line.Run(*host), LineEnd::Finished);
    EXPECT_EQ(line.Items()[0].status, LineStatus::Failed);
    EXPECT_THAT(line.Items()[0].message, testing::StartsWith("прибор не считан: "));
    ASSERT_TRUE(sim->WaitFor("device 2 attached", 1, 5s));

    // The first word device 2 hears is the request of the next exchange.
    ReadOutcome read;
    {
        SerialCableDriver driver(sim->Path());
        FTDI_ReadCtrl link(driver);
        ExecuteReading(link, read);
    }
    EXPECT_TRUE(read.RunSucceeded) << read.FailReason;
    const std::vector<std::string> lines = DeviceLines(2);
    const auto heard =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("rx ", 0) == 0; });
    ASSERT_NE(heard, lines.end());
    EXPECT_EQ(*heard, "rx READ");
    EXPECT_EQ(sim->Violations(), std::vector<std::string>{});
}

}  // namespace
