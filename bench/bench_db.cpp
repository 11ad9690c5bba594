// Whole-database operations on a full 9000-card database.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "db/card/card.h"
#include "db/storage/card_file.h"
#include "db/storage/csv_file.h"
#include "db/storage/database_ops.h"
#include "db/history/device_state.h"

namespace fs = std::filesystem;

namespace {

// Builds a heap-allocated table with every slot filled. Two calls with the same firstCode give the
// same code in the same slot, so two results differ only in their edit dates, which is what the
// merge benchmarks rely on.
std::unique_ptr<CardTables> FullDatabase(std::uint32_t firstCode, double editDate) {
    auto db = std::make_unique<CardTables>();
    for (int i = 0; i < kCardSlots; ++i) {
        SettingsEntry_v20& c = db->cards[i];
        // The product is reduced before firstCode is added: slot 1 gets firstCode + 7, slot 1286
        // gets firstCode + 2 (9002 % 9000). As 7 and 9000 share no factor, no code repeats within
        // 9000 slots, yet the codes are not in slot order.
        c.KodUoo = firstCode + static_cast<std::uint32_t>(i) * 7u % 9000u;
        // Dates spread by under 9 days over 9000 slots, so a table started at 46000 is later in
        // every slot than one started at 45000.
        c.EditDate = editDate + i * 0.001;
        SetCardText(c.NCard, std::to_string(i));
        SetCardText(c.Object, "Объект номер " + std::to_string(i));
        SetCardText(c.SIM1_ID, "8970100" + std::to_string(i));
    }
    return db;
}

fs::path BenchDir() {
    fs::path dir = fs::temp_directory_path() / "uoo9kt_bench_db";
    fs::create_directories(dir);
    return dir;
}

// Drops the message texts; the benchmarks notice failures through return values instead.
const ErrorReport kIgnore = [](const std::string&, const std::string&) {};

void BM_SaveCardFile(benchmark::State& state) {
    auto db = FullDatabase(0, 45000.0);
    // The same path is written in every iteration, so all but the first replace an existing file.
    fs::path file = BenchDir() / "save.9KT";
    for (auto _ : state) {
        if (!SaveCardFile(file, db->cards.data(), kCardSlots, db->templ, kIgnore)) {
            state.SkipWithError("save failed");
        }
    }
}
BENCHMARK(BM_SaveCardFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_LoadCardFile(benchmark::State& state) {
    auto db = FullDatabase(0, 45000.0);
    fs::path file = BenchDir() / "load.9KT";
    SaveCardFile(file, db->cards.data(), kCardSlots, db->templ, kIgnore);
    // Allocated once outside the loop, so each load overwrites the same tables and no allocation
    // is timed.
    auto target = std::make_unique<CardTables>();
    for (auto _ : state) {
        if (!LoadCardFile(file, target->cards.data(), kCardSlots, target->templ)) {
            state.SkipWithError("load failed");
        }
    }
}
BENCHMARK(BM_LoadCardFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The menu's whole merge: load of the other file, backup with its sync, join.
void BM_MergeDatabase(benchmark::State& state) {
    auto incoming = FullDatabase(0, 46000.0);
    fs::path dir = BenchDir();
    SaveCardFile(dir / "incoming.9KT", incoming->cards.data(), kCardSlots, incoming->templ, kIgnore);
    auto current = FullDatabase(0, 45000.0);
    for (auto _ : state) {
        state.PauseTiming();
        // The merge changes its tables in place, so each iteration needs a fresh copy; otherwise
        // the second would join data already merged. The copy is made with the clock paused.
        auto db = std::make_unique<CardTables>(*current);
        state.ResumeTiming();
        MergeResult r = MergeDatabase(dir / "incoming.9KT", *db, dir / "backup.BAK", kIgnore);
        if (r.outcome != MergeOutcome::Merged) state.SkipWithError("merge failed");
    }
}
BENCHMARK(BM_MergeDatabase)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The join alone: two full databases of the same devices, the other one edited later.
void BM_MergeCardTables(benchmark::State& state) {
    auto incoming = FullDatabase(0, 46000.0);
    auto current = FullDatabase(0, 45000.0);
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<CardTables>(*current);
        state.ResumeTiming();
        // Checking the returned count also uses the result of the join.
        if (MergeCardTables(db->cards, incoming->cards) > kCardSlots) state.SkipWithError("too many");
    }
}
BENCHMARK(BM_MergeCardTables)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_WriteCsvFile(benchmark::State& state) {
    auto db = FullDatabase(0, 45000.0);
    fs::path file = BenchDir() / "export.csv";
    for (auto _ : state) {
        if (!WriteCsvFile(file, db->cards.data(), kCardSlots, kIgnore)) state.SkipWithError("csv failed");
    }
}
BENCHMARK(BM_WriteCsvFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// What the device states add to filling the card list: every card's state and
// the count of those that need programming. A third of the cards are programmed,
// a third changed since, a third never written.
void BM_DeviceStates9000(benchmark::State& state) {
    auto db = FullDatabase(0, 45000.0);
    for (int i = 0; i < kCardSlots; ++i) {
        // Slot 1, edited at 45000.001, counts as programmed at 45001.001; slot 2 gets a date one
        // day before its edit. Slots divisible by 3 keep their initial ProgDate.
        if (i % 3 == 1) db->cards[i].ProgDate = db->cards[i].EditDate + 1;
        if (i % 3 == 2) db->cards[i].ProgDate = db->cards[i].EditDate - 1;
    }
    for (auto _ : state) {
        int stale = 0;
        // With nullptr no device record is supplied, so this measures the states without any
        // journal lookup.
        for (const SettingsEntry_v20& card : db->cards) stale += NeedsProgramming(DeviceStatusOf(card, nullptr).state);
        benchmark::DoNotOptimize(stale);
    }
}
BENCHMARK(BM_DeviceStates9000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
