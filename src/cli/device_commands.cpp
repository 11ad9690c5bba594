#include "device_commands.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <random>

#include "card_json.h"
#include "cli_database.h"
#include "db/card_database.h"
#include "db/day_count.h"
#include "db/file_system.h"
#include "device/device_runs.h"
#include "device/device_texts.h"
#include "device/serial_cable_driver.h"
#include "interrupt_stop.h"

namespace {

// The serial port classes want an application object on the thread that uses them.
class PortApplication {
public:
    PortApplication() {
        if (QCoreApplication::instance() == nullptr) app_.emplace(argc_, argv_);
    }

private:
    int argc_ = 1;
    char name_[11] = "uoo9kt-cli";
    char* argv_[2] = {name_, nullptr};
    std::optional<QCoreApplication> app_;
};

std::string HexId(std::uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", id);
    return text;
}

// The generator is reseeded from the clock; UOO9KT_RANDOM_SEED fixes the seed,
// so a test can tell the new ID in advance.
unsigned ProgramSeed() {
    if (const char* fixed = std::getenv("UOO9KT_RANDOM_SEED")) return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    return static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace

int RunProgram(const CliArgs& args) {
    const std::uint32_t code = ParseCode(args.positional[0]);
    const std::unique_ptr<CardDatabase> db = OpenCliDatabase(args, DatabaseUse::Write);
    SettingsEntry_v20& card = CardWithCode(*db, code);
    // Checked before the run, so the device and the card cannot part over a save that cannot happen.
    if (!db->CanSave()) throw CommandFailure{std::string(kDiskWriteError) + ": " + db->path().string()};

    PortApplication app;
    std::mt19937 random(ProgramSeed());
    SerialCableDriver driver(args.Value("--port").value_or(""));
    ProgOutcome outcome;
    {
        FTDI_Controller link(driver);
        StopOnInterrupt stopOnInterrupt(link);
        ExecuteProgramming(link, card, random, outcome);
    }
    if (outcome.RunFailed) throw CommandFailure{ProgFailedText(outcome.FailReason)};
    if (!outcome.RunSucceeded) throw CommandFailure{kProgStoppedText};

    StampProgrammedCard(card, outcome.NewProgID, DayCountNow());
    std::cout << HexId(outcome.NewProgID) << std::endl;
    if (!db->Save(StderrReport())) {
        throw CommandFailure{"Прибор запрограммирован, но карточка не сохранена; ID в приборе: " +
                             HexId(outcome.NewProgID)};
    }
    return 0;
}

int RunRead(const CliArgs& args) {
    PortApplication app;
    SerialCableDriver driver(args.Value("--port").value_or(""));
    ReadOutcome outcome;
    {
        FTDI_ReadCtrl link(driver);
        StopOnInterrupt stopOnInterrupt(link);
        ExecuteReading(link, outcome);
    }
    if (outcome.RunFailed) throw CommandFailure{ReadFailedText(outcome.FailReason)};
    if (!outcome.RunSucceeded) throw CommandFailure{kReadStoppedText};

    if (const auto out = args.Value("--out")) {
        if (!WriteFileSafely(*out, {{outcome.ReadBack.data(), outcome.ReadBack.size()}})) {
            throw CommandFailure{kDiskWriteError};
        }
    }
    SettingsEntry_v20 block = EmptyCard();
    std::memcpy(&block, outcome.ReadBack.data(), outcome.ReadBack.size());
    const std::string generation = std::to_string(outcome.ReadGeneration);
    if (args.Flag("--json")) {
        std::cout << CardToJson(block, CardScope::SettingsOnly, {{"Generation", generation}})
                  << '\n';
    } else if (!args.Value("--out")) {
        std::cout << CardToText(block, CardScope::SettingsOnly) << "Generation: " << generation
                  << '\n';
    }
    return 0;
}
