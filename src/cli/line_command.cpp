/*
 * Programs a queue of cards, one device after another, and reports the results. RunLine builds the
 * queue from codes or from the journal, checks that results can be stored, holds the cards, and
 * hands control to LineRun. LineRun calls back into CliLineHost for cable drivers, operator
 * answers, saving and output. Card lines go to standard output, prompts and notices to standard
 * error, so a script can read the former alone. The exit status is worked out from the items after
 * the run.
 */
#include "line_command.h"

#include <poll.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <random>

#include "cli_database.h"
#include "cli_server.h"
#include "db/card/card.h"
#include "db/card/card_json.h"
#include "db/card/day_count.h"
#include "db/platform/file_system.h"
#include "device/line/line_queue.h"
#include "device/line/line_report.h"
#include "device/line/line_run.h"
#include "device/serial_cable_driver.h"
#include "device/tracing_cable_driver.h"
#include "interrupt_stop.h"
#include "port_application.h"
#include "random_seed.h"

namespace {

// The longest wait, in milliseconds, before ReadAnswer looks at the interrupt flag again.
constexpr int kInputPollMs = 100;

std::string IdText(const std::optional<std::uint16_t>& id) { return id ? ProgIdText(*id) : "-"; }

// The answer typed after the prompt: a line of standard input; nothing on
// end of input, or once Ctrl+C was pressed.
std::optional<std::string> ReadAnswer() {
    std::string line;
    for (;;) {
        if (Interrupted()) return std::nullopt;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // A timeout gives 0 and a signal gives -1; both lead back to the flag test. Blocking in
        // read instead would miss Ctrl+C, because SA_RESTART resumes the read after the handler.
        if (poll(&input, 1, kInputPollMs) <= 0) continue;
        char c = 0;
        // Reading one byte at a time leaves whatever follows the newline for the next prompt.
        // Input that ends without a newline counts as no answer, even after some characters.
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n <= 0) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
}

std::vector<LineItem> QueueOf(const CliArgs& args, const CardDatabase& db) {
    const CardTable& cards = db.cards;
    const bool stale = args.Flag("--stale");
    // Exactly one source must be given: with --stale and codes both sides are true, with neither
    // both are false, and either way the equality throws.
    if (stale == !args.positional.empty())
        throw UsageError{stale ? "коды УО и --stale вместе не задаются" : "не заданы коды УО (или --stale)", "line"};
    if (stale) return StaleQueue(cards, ProgrammedDevices::FromJournal(db.HistoryPath()));
    std::vector<std::uint32_t> codes;
    for (const std::string& word : args.positional) codes.push_back(ParseCode(word));
    std::vector<std::uint32_t> missing;
    std::vector<LineItem> items = CodesQueue(cards, codes, missing);
    if (!missing.empty()) throw CommandFailure{"Нет карточки с кодом " + std::to_string(missing.front())};
    return items;
}

class CliLineHost : public LineHost {
public:
    CliLineHost(const CliArgs& args, CardDatabase& db) : args_(args), db_(db), json_(args.Flag("--json")) {
        if (const auto trace = args.Value("--trace")) {
            try {
                trace_ = std::make_shared<SerialTrace>(*trace);
            } catch (const std::runtime_error& e) {
                throw CommandFailure{e.what()};
            }
        }
    }

    std::unique_ptr<CableDriver> NewDriver() override {
        std::unique_ptr<CableDriver> driver = std::make_unique<SerialCableDriver>(args_.Value("--port").value_or(""));
        // The drivers of a run share one trace_, so the exchanges with successive devices go to
        // the same SerialTrace.
        if (trace_) driver = std::make_unique<TracingCableDriver>(std::move(driver), trace_);
        return driver;
    }

    OperatorAnswer WaitForOperator(const LineItem& item) override {
        for (;;) {
            std::cerr << AttachDeviceText(item) << ": Enter — записать, п — пропустить, в — выход" << std::endl;
            const std::optional<std::string> answer = ReadAnswer();
            // End of input and Ctrl+C end the line just as the typed letter does; an unknown
            // answer falls through and the prompt is shown again.
            if (!answer || *answer == "в") return OperatorAnswer::End;
            if (answer->empty()) return OperatorAnswer::Attached;
            if (*answer == "п") return OperatorAnswer::Skip;
        }
    }

    bool WriteForeign(const LineItem& item, const std::string& text) override {
        if (!args_.Flag("--force-device")) return false;
        std::cerr << item.code << ": " << text << "; прибор записывается (--force-device)" << std::endl;
        return true;
    }

    std::string Record(const LineItem& item, std::uint16_t newProgId, bool checkFollows) override {
        db_.StampProgrammed(item.slot, newProgId, DayCountNow(), checkFollows);
        // An empty string reports success. The text carries the new ID because the device already
        // has it while the saved card does not.
        if (db_.Save(StderrReport())) return {};
        return "Прибор запрограммирован, но карточка не сохранена; ID в приборе: " + ProgIdText(newProgId);
    }

    void RecordCheck(const LineItem& item, std::uint16_t newProgId, CheckResult result,
                     const std::vector<std::string>& fields) override {
        db_.RecordCheck(item.slot, newProgId, result, fields);
    }

    double Now() override { return DayCountNow(); }

    void Show(LinePhase phase, const LineItem& item) override {
        if (phase == LinePhase::WaitingForDevice || phase == LinePhase::NoDevice ||
            phase == LinePhase::WaitingForRemoval)
            std::cerr << LinePhaseText(phase, item) << std::endl;
    }

    void RowAdded(const LineReportRow& row) override {
        if (row.status == LineStatus::Foreign) {
            std::cerr << row.code << ": " << LineStatusTitle(row.status) << ": " << row.message << std::endl;
            return;
        }
        PrintCard(row);
    }

    void Exchanging(FTDI_Controller* link) override {
        // Destroying the old guard clears the link that the signal handler would stop, so after a
        // call with null Ctrl+C only sets the flag.
        interrupt_.reset();
        if (link != nullptr) interrupt_.emplace(*link);
    }

    // The global qualifier is needed: inside the class the plain name would call this method again
    // without end.
    bool Interrupted() override { return ::Interrupted(); }

    // One line per card: code, status and ID, or one JSON object.
    void PrintCard(const LineReportRow& row) {
        if (json_) {
            std::cout << "{\"KodUoo\": " << row.code << ", \"Object\": " << JsonString(row.object)
                      << ", \"Status\": " << JsonString(std::string(LineStatusKey(row.status)))
                      << ", \"ID\": " << (row.newId ? JsonString(ProgIdText(*row.newId)) : "null")
                      << ", \"Time\": " << (row.time == 0 ? "null" : JsonString(DayCountIso(row.time)))
                      << ", \"Message\": " << JsonString(row.message) << "}" << std::endl;
            return;
        }
        // A missing ID is shown as a dash, which keeps three columns; the message goes to standard
        // error here, while in JSON it is part of the object.
        std::cout << row.code << '\t' << LineStatusTitle(row.status) << '\t' << IdText(row.newId) << std::endl;
        if (!row.message.empty()) std::cerr << row.code << ": " << row.message << std::endl;
    }

private:
    const CliArgs& args_;
    CardDatabase& db_;
    bool json_;
    std::shared_ptr<SerialTrace> trace_;
    std::optional<StopOnInterrupt> interrupt_;
};

}  // namespace

int RunLine(const CliArgs& args) {
    const std::unique_ptr<CardDatabase> db = OpenCliDatabase(args, DatabaseUse::Write);
    std::vector<LineItem> items = QueueOf(args, *db);
    // Both files are checked before a device is touched: a card must never
    // stay unsaved, and the report must not be lost at the end.
    if (!db->CanSave()) throw CommandFailure{CannotSaveText(*db)};
    const std::optional<std::string> report = args.Value("--report");
    if (report && !CanWriteFile(*report)) throw CommandFailure{std::string(kDiskWriteError) + ": " + *report};
    if (items.empty()) std::cerr << "Нет карточек для программирования." << std::endl;
    // On a server the line holds every card it will program for its whole run, before any device is written.
    for (const LineItem& item : items) {
        if (const std::optional<std::string> held = OnServer([&] { return db->HoldForProgramming(item.slot); }))
            throw CommandFailure{*held};
    }

    PortApplication app;
    LineOptions options;
    // The || is evaluated before the conditional, so either --auto or a standard input that is no
    // terminal, such as a pipe, selects Automatic: nobody could press Enter there.
    options.waiting = args.Flag("--auto") || !::isatty(STDIN_FILENO) ? LineWaiting::Automatic : LineWaiting::Button;
    options.verify = args.Flag("--verify");
    LineRun line(db->cards, std::move(items), options, std::mt19937(ProgramSeed()));
    CliLineHost host(args, *db);
    const LineEnd end = line.Run(host);

    // Cards still waiting when the run ended get their line here. The row is reused: code, object
    // and message are set each time, the other fields keep their defaults.
    LineReportRow notReached;
    for (const LineItem& item : line.Items()) {
        if (item.status != LineStatus::Waiting) continue;
        notReached.code = item.code;
        notReached.object = item.object;
        notReached.message = item.message;
        host.PrintCard(notReached);
    }
    std::cerr << LineSummaryText(line.Items(), line.Rows()) << std::endl;
    if (Interrupted()) std::cerr << "Прервано (Ctrl+C)." << std::endl;
    if (report && !WriteLineReportCsv(*report, LineReportRows(line.Rows(), line.Items())))
        throw CommandFailure{std::string(kDiskWriteError) + ": " + *report};
    if (end == LineEnd::NotRecorded) return 1;
    // One card that is not Done is enough for status 1; an empty queue passes the loop and gives
    // 0.
    for (const LineItem& item : line.Items()) {
        if (item.status != LineStatus::Done) return 1;
    }
    return 0;
}
