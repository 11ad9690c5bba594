// Wall time of a full generation-2 programming run and of a read against
// uoo9kt-sim pacing its bytes at 19200 baud, beside the wire-time floor
// (bytes on the wire x 10 bits / 19200).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <random>
#include <stdexcept>

#include "db/card/card.h"
#include "device/device_runs.h"
#include "device/serial_cable_driver.h"
#include "support/sim_process.h"

namespace {

constexpr double kMsPerByte = 10.0 * 1000.0 / 19200.0;

// Programming: "WRITE", 11 frames of 35 bytes, one of 9, the end frame one
// way; "READYNEXT", 12 "NEXT" and "OK" the other.
constexpr int kProgramWireBytes = 5 + 11 * 35 + 9 + 3 + 9 + 12 * 4 + 2;
// Reading: "READ", 13 "NEXT", "OK" one way; "READY", the same frames back.
constexpr int kReadWireBytes = 4 + 13 * 4 + 2 + 5 + 11 * 35 + 9 + 3;
constexpr int kProgramFrames = 13;

void BM_ProgrammingRunGen2(benchmark::State& state) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--ready-next"});
    SettingsEntry_v20 card = EmptyCard();
    card.Version = 2;
    card.UseSim = 3;
    card.BalEnable = 1;
    std::mt19937 random(1);
    for (auto _ : state) {
        SerialCableDriver driver(sim.Path());
        FTDI_Controller link(driver);
        ProgOutcome outcome;
        ExecuteProgramming(link, card, random, outcome);
        if (!outcome.RunSucceeded) state.SkipWithError(outcome.FailReason.c_str());
    }
    const double floor = kProgramWireBytes * kMsPerByte;
    state.counters["wire_floor_ms"] = floor;
    state.counters["target_ms"] = 2 * floor + 10.0 * kProgramFrames;
}

void BM_ReadingRun(benchmark::State& state) {
    SimProcess sim(UOO9KT_SIM_PATH, {});
    for (auto _ : state) {
        SerialCableDriver driver(sim.Path());
        FTDI_ReadCtrl link(driver);
        ReadOutcome outcome;
        ExecuteReading(link, outcome);
        if (!outcome.RunSucceeded) state.SkipWithError(outcome.FailReason.c_str());
    }
    state.counters["wire_floor_ms"] = kReadWireBytes * kMsPerByte;
    // The request phase waits a fixed 500 ms before its first poll.
    state.counters["request_wait_ms"] = 500;
}

BENCHMARK(BM_ProgrammingRunGen2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ReadingRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
