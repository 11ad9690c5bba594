/*
 * Runs the commands that talk to the device over a serial cable. RunDriver builds the driver
 * stack, and ProgramCard and ReadDevice each wrap it in a link with an interrupt guard and a time
 * limit, run it, and turn the outcome into a result or a CommandFailure. ProgramCard settles
 * whatever could prevent a save before it writes to the device, then stamps and saves the card.
 * RunRead uses ReadDevice for its own output, and the --check-device step uses it to see whose
 * code the device holds.
 */
#include "device_commands.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <random>
#include <unistd.h>

#include "db/card/card_json.h"
#include "cli_database.h"
#include "cli_server.h"
#include "db/storage/card_database.h"
#include "db/card/day_count.h"
#include "db/platform/file_system.h"
#include "device/device_runs.h"
#include "device/device_image.h"
#include "device/device_texts.h"
#include "device/line/identity_check.h"
#include "device/protocol.h"
#include "device/serial_cable_driver.h"
#include "device/serial_port_list.h"
#include "device/tracing_cable_driver.h"
#include "interrupt_stop.h"
#include "new_card_command.h"
#include "port_application.h"
#include "progress_driver.h"
#include "random_seed.h"
#include "run_timeout.h"

namespace {

constexpr int kDefaultTimeoutSeconds = 60;

int TimeoutSeconds(const CliArgs& args) {
    const auto text = args.Value("--timeout");
    if (!text) return kDefaultTimeoutSeconds;
    // Digits only, so a sign, space or fraction is refused. Six digits at most make 999999 the
    // largest value, which std::stoi cannot overflow on.
    if (text->empty() || text->size() > 6 || text->find_first_not_of("0123456789") != std::string::npos) {
        throw UsageError{"значение --timeout — не число секунд: " + *text, args.command};
    }
    return std::stoi(*text);
}

// The driver of one run: the serial port, with the trace and the progress
// line around it when asked for. Tells on standard error which port it uses.
std::unique_ptr<CableDriver> RunDriver(const CliArgs& args, const char* title, bool reading, int frames) {
    const std::string given = args.Value("--port").value_or("");
    // Each layer takes ownership of the one beneath: the serial port innermost, then the trace,
    // then the progress line.
    std::unique_ptr<CableDriver> driver = std::make_unique<SerialCableDriver>(given);
    if (const auto trace = args.Value("--trace")) {
        try {
            driver = std::make_unique<TracingCableDriver>(std::move(driver), std::make_shared<SerialTrace>(*trace));
        } catch (const std::runtime_error& e) {
            // A trace that cannot be set up ends the command before the device is touched.
            throw CommandFailure{e.what()};
        }
    }
    // The progress line is drawn only on a terminal, so redirected standard error isn't filled
    // with it.
    if (::isatty(STDERR_FILENO)) {
        driver = std::make_unique<ProgressCableDriver>(std::move(driver), stderr, title, reading, frames);
    }
    // Ports are listed only when --port is absent; a given port needs no search.
    const std::string port = PortToUse(given, given.empty() ? ListSerialPorts() : std::vector<SerialPortEntry>{});
    if (!port.empty()) std::cerr << "Порт: " << port << std::endl;
    return driver;
}

std::string TimedOutText(const char* stoppedText, int seconds) {
    return std::string(stoppedText) + "\nПрибор не ответил за отведённое время (--timeout " + std::to_string(seconds) +
           " с).";
}

// --check-device: a device holding another card's code is not written
// unless --force-device says so.
void CheckDeviceBeforeWriting(const CliArgs& args, const CardTables& db, const SettingsEntry_v20& card) {
    ReadOutcome read;
    try {
        read = ReadDevice(args);
    } catch (const CommandFailure& e) {
        // Tells the operator that the check itself failed and nothing was written, then gives the
        // reading run's own reason.
        throw CommandFailure{"Прибор перед записью не проверен, он не записан.\n" + e.text};
    }
    const DeviceIdentity identity = CheckDeviceIdentity(DeviceCodeOf(read.ReadBack.data()), card, db.cards);
    // Only a Foreign verdict holds the run back; any other lets programming go on without a
    // message.
    if (identity.verdict != DeviceVerdict::Foreign) return;
    const std::string text = ForeignDeviceText(identity, card);
    if (!args.Flag("--force-device"))
        throw CommandFailure{text + ".\nПрибор не записан; записать его всё равно: --force-device."};
    std::cerr << text << "; прибор записывается (--force-device)." << std::endl;
}

}  // namespace

// The order matters: options and code are checked first, then the database is opened for writing,
// its ability to save confirmed, the card held and, if asked, the device checked. A failure in any
// of these leaves the device unwritten.
ProgramRun ProgramCard(const CliArgs& args, bool checkFollows) {
    if (args.Flag("--force-device") && !args.Flag("--check-device"))
        throw UsageError{"параметр --force-device — только вместе с --check-device", args.command};
    const std::uint32_t code = ParseCode(args.positional[0]);
    std::unique_ptr<CardDatabase> opened = OpenCliDatabase(args, DatabaseUse::Write);
    CardDatabase& db = *opened;
    SettingsEntry_v20& card = CardWithCode(db, code);
    // Checked before the run, so the device and the card cannot part over a save that cannot happen.
    if (!db.CanSave()) throw CommandFailure{CannotSaveText(db)};
    const int slot = static_cast<int>(&card - db.cards.data());
    // A returned text means the card could not be held, and says why; no value means the run may
    // go on.
    if (const std::optional<std::string> held = OnServer([&] { return db.HoldForProgramming(slot); }))
        throw CommandFailure{*held};
    if (args.Flag("--check-device")) CheckDeviceBeforeWriting(args, db, card);

    const int timeout = TimeoutSeconds(args);
    // The PortApplication that ReadDevice made for --check-device is already gone here, since it
    // ended with that call.
    PortApplication app;
    std::mt19937 random(ProgramSeed());
    // The image length depends on the card's generation. The frame count given to the progress
    // line is rounded up: an image of 100 bytes in frames of 32 would give (100 + 31) / 32 = 4.
    const int length = card.Version == 1 ? kImageLengthGen1 : kImageLengthGen2;
    ProgOutcome outcome;
    bool timedOut = false;
    {
        // The progress line ends with the run, before anything else is printed.
        const std::unique_ptr<CableDriver> driver =
            RunDriver(args, "Программирование", false, (length + kFrameDataMax - 1) / kFrameDataMax);
        // Locals are destroyed in reverse order, so the time limit and the interrupt guard go
        // before the link they act on, and the link before its driver.
        FTDI_Controller link(*driver);
        StopOnInterrupt stopOnInterrupt(link);
        RunTimeout runTimeout(link, timeout);
        ExecuteProgramming(link, card, random, outcome);
        // Read while runTimeout still exists; the value is needed after the block to tell a
        // timeout from an interrupt.
        timedOut = runTimeout.Fired();
    }
    // A device that took the image is recorded, whatever stopped the run after that.
    if (!outcome.RunSucceeded) {
        // The most specific reason wins: the run's own failure, then the time limit, then a plain
        // stop.
        if (outcome.RunFailed) throw CommandFailure{ProgFailedText(outcome.FailReason)};
        if (timedOut) throw CommandFailure{TimedOutText(kProgStoppedText, timeout)};
        throw CommandFailure{kProgStoppedText};
    }

    // The device has already changed, so this mark is held from before the stamp until the
    // function returns, covering the save.
    const WriteUnderway writing{WriteUnderway::AlreadyWritten{}};
    // Scripts take the printed ID for the card's: it is printed only once the card is saved.
    db.StampProgrammed(slot, outcome.NewProgID, DayCountNow(), checkFollows);
    if (!db.Save(StderrReport())) {
        // The device already has the new ID though the file does not, so the message gives it to
        // the operator.
        throw CommandFailure{"Прибор запрограммирован, но карточка не сохранена; ID в приборе: " +
                             ProgIdText(outcome.NewProgID)};
    }
    std::cout << ProgIdText(outcome.NewProgID) << std::endl;
    // Moving the pointer hands the open database to the caller; the references db and card are not
    // used after this.
    return {std::move(opened), slot, outcome.NewProgID};
}

int RunProgram(const CliArgs& args) {
    // The returned run is dropped at once, which closes the database; no check follows.
    ProgramCard(args, false);
    return 0;
}

// Follows the same pattern as ProgramCard's run, but opens no database and returns the outcome
// only when the run succeeded.
ReadOutcome ReadDevice(const CliArgs& args) {
    const int timeout = TimeoutSeconds(args);
    PortApplication app;
    ReadOutcome outcome;
    bool timedOut = false;
    {
        // The progress line ends with the run, before anything else is printed.
        const std::unique_ptr<CableDriver> driver = RunDriver(args, "Считывание", true, 0);
        FTDI_ReadCtrl link(*driver);
        StopOnInterrupt stopOnInterrupt(link);
        RunTimeout runTimeout(link, timeout);
        ExecuteReading(link, outcome);
        timedOut = runTimeout.Fired();
    }
    if (!outcome.RunSucceeded) {
        if (outcome.RunFailed) throw CommandFailure{ReadFailedText(outcome.FailReason)};
        if (timedOut) throw CommandFailure{TimedOutText(kReadStoppedText, timeout)};
        throw CommandFailure{kReadStoppedText};
    }
    return outcome;
}

int RunRead(const CliArgs& args) {
    const std::optional<std::string> newCard = args.Value("--new-card");
    // Opened before the device is read, so a database that cannot take a card ends the command
    // before the run. Without --new-card db stays null.
    const std::unique_ptr<CardDatabase> db = newCard ? OpenForNewCard(args) : nullptr;
    const ReadOutcome outcome = ReadDevice(args);
    if (const auto out = args.Value("--out")) {
        // Writes the block's bytes just as they were read, before a card is added, so the file is
        // there even if adding fails.
        if (!WriteFileSafely(*out, {{outcome.ReadBack.data(), outcome.ReadBack.size()}})) {
            throw CommandFailure{kDiskWriteError};
        }
    }
    const AddedCard added = db ? AddCardFromDevice(*db, outcome, *newCard) : AddedCard{};
    const int newSlot = added.slot;
    // Starting from an empty card gives the fields beyond the block defined values. The copy
    // requires that ReadBack is no larger than SettingsEntry_v20.
    SettingsEntry_v20 block = EmptyCard();
    std::memcpy(&block, outcome.ReadBack.data(), outcome.ReadBack.size());
    const std::string generation = std::to_string(outcome.ReadGeneration);
    if (args.Flag("--json")) {
        std::vector<std::pair<std::string, std::string>> extra = {{"Generation", generation}};
        // Slot 0 is a real slot, so the test is for 0 or more, not for nonzero.
        if (newSlot >= 0) {
            std::string adjusted;
            // Joins the lines with commas into a JSON array; with no adjustments the result is
            // "[]".
            for (const std::string& line : added.adjustments)
                (adjusted += adjusted.empty() ? "" : ", ") += JsonString(line);
            extra.emplace_back("NewCardAdjusted", "[" + adjusted + "]");
            extra.emplace_back("NewCardSlot", std::to_string(newSlot));
        }
        std::cout << CardToJson(block, CardScope::SettingsOnly, extra) << '\n';
    } else if (!args.Value("--out")) {
        // --out alone prints no settings; --json prints them even beside --out.
        std::cout << CardToText(block, CardScope::SettingsOnly) << "Generation: " << generation << '\n';
    }
    // In JSON the slot and adjustments are already fields of the object, and extra lines would
    // break its syntax.
    if (newSlot >= 0 && !args.Flag("--json")) {
        std::cout << "Карточка с кодом " << std::uint32_t{block.KodUoo} << " добавлена в слот " << newSlot << '\n';
        if (!added.adjustments.empty()) std::cout << "В карточке иначе, чем в приборе (так её сохраняет окно):\n";
        for (const std::string& line : added.adjustments) std::cout << "  " << line << '\n';
    }
    return 0;
}

int RunPorts(const CliArgs&) {
    PortApplication app;
    const std::vector<SerialPortEntry> ports = ListSerialPorts();
    // Asks with no given port, as a run without --port does, so the marked line is the port such a
    // run would take.
    const std::string cable = PortToUse({}, ports);
    for (const SerialPortEntry& port : ports) {
        char ids[16] = "-";
        // Four hexadecimal digits each, padded with zeros: 0x403 and 0x6001 give "0403:6001". A
        // port without IDs keeps the "-".
        if (port.hasIds) std::snprintf(ids, sizeof ids, "%04x:%04x", port.vendorId, port.productId);
        std::cout << port.path << '\t' << (port.description.empty() ? "-" : port.description) << '\t' << ids << '\t'
                  << (port.serialNumber.empty() ? "-" : port.serialNumber)
                  << (port.path == cable ? "\t<- кабель программы" : "") << '\n';
    }
    std::vector<std::string> cables;
    for (const SerialPortEntry& port : ports) {
        if (port.ftdi) cables.push_back(port.serialNumber + " (" + port.path + ")");
    }
    // No cable and several cables are each explained, since neither lets a run choose; with
    // exactly one, the mark in the list says enough.
    if (cables.empty()) {
        std::cout << kReasonNoCable << '\n';
    } else if (cables.size() > 1) {
        std::cout << "Подключено более одного кабеля FTDI, программа не выберет ни один. Серийные номера:";
        for (const std::string& c : cables) std::cout << ' ' << c;
        std::cout << '\n';
    }
    return 0;
}
