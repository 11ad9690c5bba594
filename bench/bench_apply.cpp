// Cards in bulk: 9000 new rows from a CSV file into an empty database, with
// every card through the save tests (the duplicate tests among 9000 cards
// included), the backup and the save; and the same as a dry run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "db/bulk/apply_plan.h"
#include "db/bulk/apply_write.h"
#include "db/storage/card_database.h"
#include "support/card_files.h"

namespace fs = std::filesystem;

namespace {

fs::path BenchDir() {
    fs::path dir = fs::temp_directory_path() / "uoo9kt_bench_apply";
    fs::create_directories(dir);
    return dir;
}

// The CSV of 9000 new cards, and an empty database whose template card they start from.
struct Files {
    fs::path csv = BenchDir() / "cards.csv";
    fs::path database = BenchDir() / "ProgInfo_20.9KT";
    Files() { std::ofstream(csv, std::ios::binary) << NewCardsCsv(NewCardLines(ConsoleCodes(kCardSlots))); }
    // Each run starts from the empty database again.
    std::unique_ptr<CardDatabase> EmptyDatabase() const {
        auto db = std::make_unique<CardDatabase>(database);
        db->templ = CompanyTemplate();
        db->Save({});
        return db;
    }
};

ApplyPlan Plan(const Files& files, const CardDatabase& db) {
    std::mt19937 random(1);
    ApplyPlan plan = PlanApply(ReadInputFile(files.csv), db, TemplateModel(db.templ), 45000.5, random);
    plan.source = files.csv;
    return plan;
}

void BM_ApplyNewRows(benchmark::State& state) {
    const Files files;
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<CardDatabase> db = files.EmptyDatabase();
        state.ResumeTiming();
        const ApplyPlan plan = Plan(files, *db);
        if (!plan.CanApply() || plan.Count(ApplyAction::New) != kCardSlots)
            state.SkipWithError("the file did not plan");
        if (WriteApplyPlan(*db, plan, {}) != ApplyWriteResult::Written)
            state.SkipWithError("the apply was not written");
    }
}
BENCHMARK(BM_ApplyNewRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ApplyDryRun(benchmark::State& state) {
    const Files files;
    const std::unique_ptr<CardDatabase> db = files.EmptyDatabase();
    for (auto _ : state) {
        const ApplyPlan plan = Plan(files, *db);
        if (!plan.CanApply()) state.SkipWithError("the file did not plan");
        benchmark::DoNotOptimize(plan.rows.data());
    }
}
BENCHMARK(BM_ApplyDryRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
