// The change history: one entry appended with its sync (against the save's
// own sync), and one card's history read from a journal of 200,000 entries.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "db/card/card.h"
#include "db/storage/card_file.h"
#include "db/history/history_file.h"

namespace fs = std::filesystem;

namespace {

fs::path BenchDir() {
    fs::path dir = fs::temp_directory_path() / "uoo9kt_bench_history";
    fs::create_directories(dir);
    return dir;
}

SettingsEntry_v20 Card(std::uint32_t code, int version) {
    SettingsEntry_v20 c = EmptyCard();
    c.KodUoo = code;
    c.EditDate = 45000 + version;
    c.Version = 2;
    c.UseSim = 1;
    SetCardText(c.NCard, std::to_string(code));
    SetCardText(c.Object, "Объект номер " + std::to_string(code));
    SetCardText(c.APN1, "internet.apn" + std::to_string(version % 7));
    SetCardText(c.Remark, "правка " + std::to_string(version));
    c.IPLoc[3] = static_cast<std::uint8_t>(version);
    return c;
}

const HistoryStamp kStamp{"2026-12-16T10:20:30+03:00", "operator", "pult-1", "2.15"};

// The save the window makes most: one card, a few fields changed.
void BM_AppendHistoryEntry(benchmark::State& state) {
    const fs::path journal = BenchDir() / "append.history";
    fs::remove(journal);
    const HistoryEntry entry = CardChangeEntry(HistoryAction::Save, kStamp, 17, Card(1017, 1), Card(1017, 2));
    for (auto _ : state) {
        if (!AppendHistory(journal, {entry})) state.SkipWithError("append failed");
    }
    state.counters["bytes"] = static_cast<double>(HistoryLine(entry).size());
}
BENCHMARK(BM_AppendHistoryEntry)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// 200,000 entries over 9000 cards, every tenth a programming run with its
// settings; the journal has moved aside once at 64 MiB, as it would have.
void BM_ReadCardHistory200k(benchmark::State& state) {
    const fs::path journal = BenchDir() / "read.history";
    fs::remove(journal);
    fs::remove(fs::path(journal).concat(".1"));
    constexpr int kEntries = 200000;
    std::vector<HistoryEntry> batch;
    for (int i = 0; i < kEntries; ++i) {
        const auto code = static_cast<std::uint32_t>(1000 + i % 9000);
        const int version = i / 9000;
        batch.push_back(i % 10 == 9 ? ProgramEntry(kStamp, i % 9000, Card(code, version), Card(code, version))
                                    : CardChangeEntry(HistoryAction::Save, kStamp, i % 9000, Card(code, version),
                                                      Card(code, version + 1)));
        if (batch.size() == 5000) {
            AppendHistory(journal, batch);
            batch.clear();
        }
    }
    std::size_t found = 0;
    for (auto _ : state) {
        const CardHistory history = ReadCardHistory(journal, 1017);
        found = history.entries.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["entries"] = static_cast<double>(found);
    state.counters["MiB"] =
        static_cast<double>(fs::file_size(journal) + fs::file_size(fs::path(journal).concat(".1"))) / (1 << 20);
}
BENCHMARK(BM_ReadCardHistory200k)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
