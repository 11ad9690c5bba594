/*
 * Run takes the waiting items in turn; RunItem obtains a device and decides whether it may take
 * the card, and WriteItem writes it, has it recorded and, if asked, checks it. ReadOnce and
 * WriteOnce build a new driver and link for each exchange, and Attach publishes that link so that
 * stops and skips from other threads can end it. linkGuard_ covers link_ and waiting_, while the
 * requests themselves are atomic flags. last_ carries the device last seen from card to card,
 * which keeps automatic waiting from taking the same device twice.
 */
#include "device/line/line_run.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "db/card/card_fields.h"
#include "db/card/message_line.h"
#include "device/device_image.h"
#include "device/ftdi_controller.h"
#include "device/line/exchange_watch.h"
#include "device/line/identity_check.h"
#include "db/card/read_back_check.h"

namespace {

// The longest single sleep in Pause, so roughly the longest a stop or skip goes unnoticed there.
constexpr int kPauseStepMs = 20;

// Keeps the note on a foreign device written by the operator's decision in front of the later
// outcome.
std::string Joined(const std::string& note, const std::string& text) {
    return note.empty() ? text : note + "; " + text;
}

// The titles of the fields that differ; never their values, which may be PINs.
std::string DifferingFields(const ReadBackCheck& check) {
    std::string text = "не совпадает: ";
    const char* separator = "";
    for (const CardField* field : check.fields) {
        text += separator;
        text += field->title;
        separator = ", ";
    }
    // With no differing field the separator is still empty, so a generation mismatch alone gives
    // "не совпадает: версия прошивки".
    if (check.GenerationDiffers()) text += std::string(separator) + "версия прошивки";
    return text;
}

// The device is there: it answered, whether or not its image could be read.
bool Answered(const ReadOutcome& read) {
    // Stopped is not among these, so AwaitDevice has to handle it before asking; otherwise a
    // stopped probe would pass for an absent device.
    return read.End == RunEnd::Done || read.End == RunEnd::DeviceError || read.End == RunEnd::BadData;
}

}  // namespace

LineRun::LineRun(const CardTable& cards, std::vector<LineItem> items, LineOptions options, std::mt19937 random)
    : cards_(cards), items_(std::move(items)), options_(options), random_(random) {}

LineEnd LineRun::Run(LineHost& host) {
    // Cleared so that the stop that ended one run does not end the next. last_ is kept: a device
    // still attached from the previous run must go first here too.
    stopAfter_.store(false);
    stopNow_.store(false);
    skip_.store(false);
    for (LineItem& item : items_) {
        // Settled cards are passed over, so a second Run resumes after a stop and picks up what
        // RetryFailed has reset.
        if (!item.included || item.status != LineStatus::Waiting) continue;
        if (StopWanted(host) || stopAfter_.load()) return LineEnd::Stopped;
        switch (RunItem(host, item)) {
            case Step::Next: break;
            case Step::Stop: return LineEnd::Stopped;
            case Step::NotRecorded: return LineEnd::NotRecorded;
        }
    }
    // A stop that comes during the last card still gives Stopped, although no card is left.
    return StopWanted(host) || stopAfter_.load() ? LineEnd::Stopped : LineEnd::Finished;
}

int LineRun::RetryFailed() {
    int count = 0;
    for (LineItem& item : items_) {
        // Done and Skipped cards stay settled. The rows of the earlier attempt remain, so a
        // retried card ends up with more than one.
        if (!item.included || (item.status != LineStatus::Failed && item.status != LineStatus::Differs)) continue;
        item.status = LineStatus::Waiting;
        item.message.clear();
        // AddRow copies this ID into the row; left in place, a failed retry would show the ID of
        // the earlier write.
        item.newId.reset();
        ++count;
    }
    return count;
}

void LineRun::StopAfterDevice() {
    // The flag is set before the lock is taken. Attach reads it under the same lock, so either
    // this call finds the link or Attach finds the flag; no probe slips between them.
    stopAfter_.store(true);
    std::lock_guard lock(linkGuard_);
    // Outside a wait the link is a write or its check, which is left to finish.
    if (waiting_ && link_ != nullptr) link_->Stop();
}

void LineRun::StopNow() {
    stopNow_.store(true);
    std::lock_guard lock(linkGuard_);
    if (link_ != nullptr) link_->Stop();
}

void LineRun::SkipCard() {
    std::lock_guard lock(linkGuard_);
    // Outside a wait the skip is dropped, since it would otherwise hit a later card. The test and
    // the flag share the lock under which AwaitDevice clears both.
    if (!waiting_) return;
    skip_.store(true);
    if (link_ != nullptr) link_->Stop();
}

LineRun::Step LineRun::RunItem(LineHost& host, LineItem& item) {
    const bool byButton = options_.waiting == LineWaiting::Button;
    // Goes round again only after a foreign device was turned away; the other paths return.
    for (;;) {
        if (StopWanted(host) || stopAfter_.load()) return Step::Stop;
        if (byButton) {
            host.Show(LinePhase::WaitingForOperator, item);
            const OperatorAnswer answer = host.WaitForOperator(item);
            if (answer == OperatorAnswer::End || StopWanted(host)) return Step::Stop;
            if (answer == OperatorAnswer::Skip) {
                Settle(host, item, LineStatus::Skipped, {}, std::nullopt);
                return Step::Next;
            }
        }
        ReadOutcome read;
        // Only automatic waiting needs the previous device gone; by button, the operator's answer
        // replaces that. The probe that finds the device also fills `read`, so its image is not
        // read a second time.
        switch (AwaitDevice(host, item, !byButton && last_.has_value(), read)) {
            case Wait::Stopped: return Step::Stop;
            case Wait::Skipped: Settle(host, item, LineStatus::Skipped, {}, std::nullopt); return Step::Next;
            case Wait::Device: break;
        }
        // The wait also ends for a device that answered with an error or bad data. With `known`
        // false, only silence can then end the next wait for removal, as there is no code to
        // compare.
        if (!read.RunSucceeded) {
            // Whatever it is, it answers: the next device is the one that comes after it.
            last_ = SeenDevice{};
            Settle(host, item, LineStatus::Failed, "прибор не считан: " + OneLine(read.FailReason), std::nullopt);
            return Step::Next;
        }
        const SeenDevice seen = Seen(read);
        const SettingsEntry_v20& card = cards_[static_cast<std::size_t>(item.slot)];
        const DeviceIdentity identity = CheckDeviceIdentity(seen.code, card, cards_);
        if (identity.verdict != DeviceVerdict::Foreign) return WriteItem(host, item, seen, {});
        const std::string text = ForeignDeviceText(identity, card);
        // The decision travels as the note, so it shows in the card's message whether the write
        // succeeds or fails.
        if (host.WriteForeign(item, text)) return WriteItem(host, item, seen, text + ", записан по решению оператора");
        // The card keeps waiting for a device of its own.
        last_ = seen;
        item.message = "чужой прибор (код " + std::to_string(seen.code) + ") не записан";
        // Settle would give the item itself the Foreign status, and a later Run would pass the
        // card over.
        AddRow(host, item, LineStatus::Foreign, text, seen.code);
        Changed(host, item);
    }
}

// The rows carry seen.code, the code the device held before the write, even when the check has
// since read another.
LineRun::Step LineRun::WriteItem(LineHost& host, LineItem& item, const SeenDevice& seen, const std::string& note) {
    const SettingsEntry_v20& card = cards_[static_cast<std::size_t>(item.slot)];
    host.Show(LinePhase::Writing, item);
    // A device keeps its old image until it has taken a whole new one.
    last_ = seen;
    const ProgOutcome written = WriteOnce(host, item, card);
    if (!written.RunSucceeded) {
        // A stopped write adds no row and leaves the card Waiting, so a later Run takes it up
        // again.
        if (written.End == RunEnd::Stopped) {
            item.message = Joined(note, "запись остановлена, прибор не записан");
            Changed(host, item);
            return Step::Stop;
        }
        Settle(host, item, LineStatus::Failed, Joined(note, "запись: " + OneLine(written.FailReason)), seen.code);
        return Step::Next;
    }
    // Set before Record, so that the row shows the new ID even when the save fails: the device
    // already holds it.
    item.newId = written.NewProgID;
    // What the device should now read as. Seen takes its crc from the last two settings bytes, and
    // that is what NewProgID is compared with in the next wait.
    last_ = SeenDevice{true, card.KodUoo, written.NewProgID};
    host.Show(LinePhase::Recording, item);
    const std::string notSaved = host.Record(item, written.NewProgID, options_.verify);
    if (!notSaved.empty()) {
        Settle(host, item, LineStatus::Failed, Joined(note, OneLine(notSaved)), seen.code);
        return Step::NotRecorded;
    }
    if (!options_.verify) {
        Settle(host, item, LineStatus::Done, note, seen.code);
        return Step::Next;
    }
    host.Show(LinePhase::Checking, item);
    const ReadOutcome check = ReadOnce(host, options_.timing.deviceRequests);
    // The card is already recorded as written, but it counts as Failed, so RetryFailed would have
    // it written again.
    if (!check.RunSucceeded) {
        host.RecordCheck(item, written.NewProgID, CheckResult::Unread, {});
        const bool stopped = check.End == RunEnd::Stopped;
        Settle(host, item, LineStatus::Failed,
               Joined(note, stopped ? std::string("записан, проверка остановлена")
                                    : "записан, но не считан для проверки: " + OneLine(check.FailReason)),
               seen.code);
        return stopped ? Step::Stop : Step::Next;
    }
    // Replaces the expected identity with the one read, so a device that differs from its card is
    // still recognised as the same one while it stays attached.
    last_ = Seen(check);
    const ReadBackCheck compared = CheckReadBack(check.ReadBack.data(), check.ReadGeneration, card);
    host.RecordCheck(item, written.NewProgID, compared.Equal() ? CheckResult::Passed : CheckResult::Differed,
                     compared.FieldNames());
    if (compared.Equal())
        Settle(host, item, LineStatus::Done, note, seen.code);
    else
        Settle(host, item, LineStatus::Differs, Joined(note, DifferingFields(compared)), seen.code);
    return Step::Next;
}

LineRun::Wait LineRun::AwaitDevice(LineHost& host, const LineItem& item, bool removal, ReadOutcome& read) {
    {
        std::lock_guard lock(linkGuard_);
        waiting_ = true;
    }
    host.Show(removal ? LinePhase::WaitingForRemoval : LinePhase::WaitingForDevice, item);
    Wait result = Wait::Stopped;
    // Why nothing comes is told once a probe has found it, never before.
    bool toldNoDevice = false;
    for (;;) {
        // A stop is looked at before a skip, so when both are pending the card stays Waiting
        // instead of becoming Skipped.
        if (StopWanted(host) || stopAfter_.load()) break;
        if (skip_.exchange(false)) {
            result = Wait::Skipped;
            break;
        }
        // While the device just handled still answers, its reads are no news.
        read = ReadOnce(host, options_.timing.probeRequests, [&host, &item, removal] {
            if (!removal) host.Show(LinePhase::Reading, item);
        });
        // A stop or a skip ended the probe: the loop's top tells which.
        if (read.End == RunEnd::Stopped) continue;
        if (!Answered(read)) {
            // A port that does not open and a device that does not answer: nothing there.
            if (removal) {
                removal = false;
                last_.reset();
            }
            if (!toldNoDevice) host.Show(LinePhase::NoDevice, item);
            toldNoDevice = true;
        } else if (!removal || (last_->known && read.RunSucceeded && !(Seen(read) == *last_))) {
            // Reached without silence when devices were swapped between two probes: after code
            // 456, a read of 457 is a new device, and so is 456 with another CRC. An unreadable
            // answer proves nothing, and the wait goes on. last_ holds a value as long as
            // `removal` is true.
            result = Wait::Device;
            break;
        }
        Pause(host, options_.timing.pauseMs);
    }
    // Both are cleared under one lock, so a skip arriving just as a device is accepted cannot
    // reach the next card.
    std::lock_guard lock(linkGuard_);
    waiting_ = false;
    skip_.store(false);
    return result;
}

ReadOutcome LineRun::ReadOnce(LineHost& host, int requests, std::function<void()> answered) {
    ReadOutcome outcome;
    ExchangeWatch driver(host.NewDriver(), {std::move(answered), {}});
    FTDI_ReadCtrl link(driver);
    link.RequestLimit = requests;
    link.ErrorAfterSilence = false;
    Attach(host, &link);
    ExecuteReading(link, outcome);
    // Must come before `link` leaves scope, or a stop from another thread would call a link that
    // no longer exists.
    Attach(host, nullptr);
    return outcome;
}

ProgOutcome LineRun::WriteOnce(LineHost& host, const LineItem& item, const SettingsEntry_v20& card) {
    ProgOutcome outcome;
    // Used only as the total for the progress report.
    const int total = card.Version == 1 ? kImageLengthGen1 : kImageLengthGen2;
    ExchangeWatch driver(host.NewDriver(),
                         {{}, [&host, &item, total](int sent) { host.WriteProgress(item, sent, total); }});
    FTDI_Controller link(driver);
    link.RequestLimit = options_.timing.deviceRequests;
    Attach(host, &link);
    ExecuteProgramming(link, card, random_, outcome);
    Attach(host, nullptr);
    return outcome;
}

void LineRun::Attach(LineHost& host, FTDI_Controller* link) {
    {
        std::lock_guard lock(linkGuard_);
        link_ = link;
        // Catches a request that came between exchanges, when there was no link to stop.
        // StopAfterDevice and SkipCard count only during a wait, so they never cut off a write.
        if (link != nullptr && (stopNow_.load() || (waiting_ && (stopAfter_.load() || skip_.load())))) link->Stop();
    }
    // Called outside the lock, because linkGuard_ is not recursive and a host that called StopNow
    // from here would deadlock.
    host.Exchanging(link);
    // Asked after the host has the link: an interruption just before that had nothing to stop.
    if (link != nullptr && host.Interrupted()) link->Stop();
}

void LineRun::Pause(LineHost& host, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        // The skip flag is only looked at here; AwaitDevice consumes it at the top of its loop.
        if (StopWanted(host) || stopAfter_.load() || skip_.load()) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // A pause of 500 ms takes about 25 sleeps of 20 ms, the last one cut to the time left.
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(kPauseStepMs)));
    }
}

bool LineRun::StopWanted(LineHost& host) const { return stopNow_.load() || host.Interrupted(); }

void LineRun::Settle(LineHost& host, LineItem& item, LineStatus status, const std::string& message,
                     std::optional<std::uint32_t> deviceCode) {
    item.status = status;
    item.message = message;
    // AddRow asks for the time again, so the row's time can be slightly later than the item's.
    item.time = host.Now();
    AddRow(host, item, status, message, deviceCode);
    Changed(host, item);
}

void LineRun::AddRow(LineHost& host, const LineItem& item, LineStatus status, const std::string& message,
                     std::optional<std::uint32_t> deviceCode) {
    LineReportRow row;
    row.code = item.code;
    row.object = item.object;
    row.time = host.Now();
    if (status != LineStatus::Foreign) row.newId = item.newId;
    row.status = status;
    row.message = message;
    row.deviceCode = deviceCode;
    rows_.push_back(row);
    host.RowAdded(row);
}

void LineRun::Changed(LineHost& host, const LineItem& item) {
    // The index comes from the address, so `item` must be the element of items_ itself; a copy
    // would give a meaningless number.
    host.ItemChanged(static_cast<std::size_t>(&item - items_.data()), item);
}

LineRun::SeenDevice LineRun::Seen(const ReadOutcome& read) {
    const std::uint8_t* block = read.ReadBack.data();
    // Low byte first: 0x34 followed by 0x12 gives 0x1234. Callers make sure the read succeeded
    // before they come here.
    return SeenDevice{true, DeviceCodeOf(block),
                      static_cast<std::uint16_t>(block[kSettingsSize - 2] | (block[kSettingsSize - 1] << 8))};
}
