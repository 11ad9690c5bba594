// A programming line: the cards of a queue, one device each. For every card
// it waits for a device, reads it and checks whose it is, writes the card,
// has the card stamped and saved, and with `verify` reads the device back,
// compares and has the outcome recorded. The window runs it on a worker
// thread, the CLI on its own; both answer its questions through a LineHost.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "db/card/card.h"
#include "db/history/history_entry.h"
#include "device/cable_driver.h"
#include "device/device_runs.h"
#include "device/line/line_items.h"
#include "device/line/line_texts.h"

enum class LineWaiting {
    Button,     // the operator says when the device is attached
    Automatic,  // the device just handled stops answering, then the next one answers
};

struct LineTiming {
    int probeRequests = 2;   // unanswered requests after which a device counts as not there
    int deviceRequests = 4;  // the same for the write and the check of a device that has just answered
    int pauseMs = 500;       // between the probes of a wait
};

struct LineOptions {
    LineWaiting waiting = LineWaiting::Button;
    bool verify = false;
    LineTiming timing;
};

enum class OperatorAnswer { Attached, Skip, End };

enum class LineEnd {
    Finished,     // every card of the queue had its turn
    Stopped,      // a stop, Ctrl+C or the operator ended it
    NotRecorded,  // a card could not be saved: the line cannot go on
};

class LineHost {
public:
    virtual ~LineHost() = default;
    // The cable of one exchange; called on the line's thread.
    virtual std::unique_ptr<CableDriver> NewDriver() = 0;
    // Waiting by button: blocks until the operator has attached the device for
    // `item`, skips the card or ends the line.
    virtual OperatorAnswer WaitForOperator(const LineItem& item) = 0;
    // The device holds another card's code (`text` says so): true writes it
    // all the same.
    virtual bool WriteForeign(const LineItem& item, const std::string& text) = 0;
    // The device took the image: stamp the card of `item` and save;
    // `checkFollows`: the device is read back and compared next. The message
    // when the save failed, empty when it worked.
    virtual std::string Record(const LineItem& item, std::uint16_t newProgId, bool checkFollows) = 0;
    // How the check after the run that gave the device `newProgId` went;
    // `fields` the names of the fields that differed.
    virtual void RecordCheck(const LineItem& item, std::uint16_t newProgId, CheckResult result,
                             const std::vector<std::string>& fields) = 0;
    // A day count for the report.
    virtual double Now() = 0;
    // What the line does now, on the card `item`.
    virtual void Show(LinePhase, const LineItem&) {}
    // How much of the card `item` has gone to its device: `sent` of `total`
    // image bytes, after each frame of the write.
    virtual void WriteProgress(const LineItem&, int /*sent*/, int /*total*/) {}
    // The item at `index` of the queue has a new status or message.
    virtual void ItemChanged(std::size_t, const LineItem&) {}
    // A row was added to the report.
    virtual void RowAdded(const LineReportRow&) {}
    // The link of each exchange before it starts, nullptr once it has ended:
    // for a signal handler that stops it.
    virtual void Exchanging(FTDI_Controller*) {}
    // Polled between steps: true ends the line as StopNow does.
    virtual bool Interrupted() { return false; }
};

class LineRun {
public:
    // `cards` is read on the line's thread; only the host's Record may change
    // it meanwhile, while the line waits for Record to return.
    LineRun(const CardTable& cards, std::vector<LineItem> items, LineOptions options, std::mt19937 random);

    // Goes through the included cards still waiting, in queue order.
    LineEnd Run(LineHost& host);
    // The failed and differing cards wait again, for the next Run; gives how many.
    int RetryFailed();

    // From any thread. Ends the line after the device under way; at once when
    // it waits for a device.
    void StopAfterDevice();
    // From any thread. Ends the exchange under way at once, as the stop of a
    // single run does: a device that has taken the image is still recorded.
    void StopNow();
    // From any thread: while the line waits for a device, the card waited for
    // is skipped.
    void SkipCard();

    // Read while no Run is under way.
    const std::vector<LineItem>& Items() const { return items_; }
    const std::vector<LineReportRow>& Rows() const { return rows_; }
    const LineOptions& Options() const { return options_; }
    // Between runs: how the next one waits for its devices.
    void SetWaiting(LineWaiting waiting) { options_.waiting = waiting; }

private:
    // What a probe last saw, to tell when it has gone: its code and image CRC,
    // or any device that answers when it could not be read.
    struct SeenDevice {
        bool known = false;
        std::uint32_t code = 0;
        std::uint16_t crc = 0;
        bool operator==(const SeenDevice&) const = default;
    };
    enum class Step { Next, Stop, NotRecorded };
    enum class Wait { Device, Stopped, Skipped };

    Step RunItem(LineHost& host, LineItem& item);
    Step WriteItem(LineHost& host, LineItem& item, const SeenDevice& seen, const std::string& note);
    Wait AwaitDevice(LineHost& host, const LineItem& item, bool removal, ReadOutcome& read);
    // `answered` runs once the device has taken up the request.
    ReadOutcome ReadOnce(LineHost& host, int requests, std::function<void()> answered = {});
    ProgOutcome WriteOnce(LineHost& host, const LineItem& item, const SettingsEntry_v20& card);
    void Attach(LineHost& host, FTDI_Controller* link);
    // Sleeps, waking early for a stop or a skip.
    void Pause(LineHost& host, int milliseconds);
    bool StopWanted(LineHost& host) const;
    // The card's result: its status and message, and a row for the report.
    void Settle(LineHost& host, LineItem& item, LineStatus status, const std::string& message,
                std::optional<std::uint32_t> deviceCode);
    void AddRow(LineHost& host, const LineItem& item, LineStatus status, const std::string& message,
                std::optional<std::uint32_t> deviceCode);
    void Changed(LineHost& host, const LineItem& item);
    static SeenDevice Seen(const ReadOutcome& read);

    const CardTable& cards_;
    std::vector<LineItem> items_;
    std::vector<LineReportRow> rows_;
    LineOptions options_;
    std::mt19937 random_;
    std::optional<SeenDevice> last_;

    std::mutex linkGuard_;
    FTDI_Controller* link_ = nullptr;
    bool waiting_ = false;  // the link is a probe of a wait
    std::atomic<bool> stopAfter_{false};
    std::atomic<bool> stopNow_{false};
    std::atomic<bool> skip_{false};
};
