// What the programming line adds per device beyond its exchanges with the
// device: the identity check, the steps and waits of the line, the stamp and
// the save of the card (with its sync and the change history). Twenty
// simulated devices in turn, replies whole; the time of each exchange (its
// port opened and closed included) and the time the operator takes to attach
// the next device are left out.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <random>

#include "db/card/day_count.h"
#include "db/storage/card_database.h"
#include "device/forwarding_cable_driver.h"
#include "device/line/line_queue.h"
#include "device/line/line_run.h"
#include "device/serial_cable_driver.h"
#include "support/sim_process.h"
#include "support/test_cards.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDevices = 20;

// The time from the first call of a run (the list of cables) until the driver
// goes, after its port has closed.
class TimedDriver : public ForwardingCableDriver {
public:
    TimedDriver(std::unique_ptr<CableDriver> inner, Clock::duration& total)
        : ForwardingCableDriver(std::move(inner)), total_(total) {}
    ~TimedDriver() override { total_ += Clock::now() - start_; }
    int CreateDeviceList(std::uint32_t& count) override {
        start_ = Clock::now();
        return Inner().CreateDeviceList(count);
    }

private:
    Clock::duration& total_;
    Clock::time_point start_ = Clock::now();
};

class BenchHost : public LineHost {
public:
    BenchHost(SimProcess& sim, CardDatabase& db) : sim_(sim), db_(db) {}

    std::unique_ptr<CableDriver> NewDriver() override {
        return std::make_unique<TimedDriver>(std::make_unique<SerialCableDriver>(sim_.Path()), exchanges);
    }
    OperatorAnswer WaitForOperator(const LineItem&) override {
        const Clock::time_point start = Clock::now();
        const bool attached = sim_.WaitFor("device " + std::to_string(++attached_) + " attached");
        operatorTime += Clock::now() - start;
        return attached ? OperatorAnswer::Attached : OperatorAnswer::End;
    }
    bool WriteForeign(const LineItem&, const std::string&) override { return false; }
    std::string Record(const LineItem& item, std::uint16_t newProgId, bool checkFollows) override {
        const Clock::time_point start = Clock::now();
        db_.StampProgrammed(item.slot, newProgId, DayCountNow(), checkFollows);
        const bool saved = db_.Save({});
        recording += Clock::now() - start;
        return saved ? std::string() : std::string("not saved");
    }
    void RecordCheck(const LineItem& item, std::uint16_t newProgId, CheckResult result,
                     const std::vector<std::string>& fields) override {
        const Clock::time_point start = Clock::now();
        db_.RecordCheck(item.slot, newProgId, result, fields);
        recording += Clock::now() - start;
    }
    double Now() override { return DayCountNow(); }

    Clock::duration exchanges{};
    Clock::duration operatorTime{};
    Clock::duration recording{};  // the stamp, the journal (the check's too) and the save, part of what the line adds

private:
    SimProcess& sim_;
    CardDatabase& db_;
    int attached_ = 0;
};

void BM_LineOverheadPerDevice(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "uoo9kt-bench-line";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::vector<std::string> options = {"--no-pacing", "--stay", "3000", "--away", "100"};
    for (int i = 0; i < kDevices; ++i) options.insert(options.end(), {"--device", "blank"});
    double exchangesPerDevice = 0;
    double recordingPerDevice = 0;
    for (auto _ : state) {
        auto table = std::make_unique<CardTable>();
        for (int i = 0; i < kDevices; ++i)
            (*table)[static_cast<std::size_t>(i)] =
                RealisticCard(1000 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(i));
        const std::filesystem::path file = folder / kDatabaseFileName;
        std::filesystem::remove(file.string() + ".history");
        if (!SaveCardFile(file, table->data(), kCardSlots, EmptyCard(), {})) state.SkipWithError("no database");
        CardDatabase db(file);
        db.Lock();
        db.Load();
        SimProcess sim(UOO9KT_SIM_PATH, options);
        BenchHost host(sim, db);
        LineOptions lineOptions;
        lineOptions.verify = true;
        LineRun line(db.cards, StaleQueue(db.cards, ProgrammedDevices{}), lineOptions, std::mt19937(1));

        const Clock::time_point start = Clock::now();
        const LineEnd end = line.Run(host);
        const Clock::duration wall = Clock::now() - start;
        if (end != LineEnd::Finished || line.Rows().size() != kDevices) state.SkipWithError("the line did not finish");
        for (const LineItem& item : line.Items())
            if (item.status != LineStatus::Done) state.SkipWithError("a device was not done");
        const Clock::duration added = wall - host.exchanges - host.operatorTime;
        state.SetIterationTime(std::chrono::duration<double>(added).count() / kDevices);
        exchangesPerDevice = std::chrono::duration<double, std::milli>(host.exchanges).count() / kDevices;
        recordingPerDevice = std::chrono::duration<double, std::milli>(host.recording).count() / kDevices;
    }
    state.counters["exchanges_ms_per_device"] = exchangesPerDevice;
    state.counters["recording_ms_per_device"] = recordingPerDevice;
    state.counters["target_ms"] = 50;
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_LineOverheadPerDevice)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
