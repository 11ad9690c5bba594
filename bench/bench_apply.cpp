// Cards in bulk: 9000 new rows from a CSV file into an empty database, with
// every card through the save tests (the duplicate tests among 9000 cards
// included), the backup, the save and the change journal; the same as a dry
// run; the same by part, for the journal's share; and uoo9kt-cli apply as a
// whole process, which is what an operator waits for.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "db/bulk/apply_plan.h"
#include "db/bulk/apply_write.h"
#include "db/storage/card_database.h"
#include "db/storage/database_ops.h"
#include "support/card_files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

fs::path BenchDir() {
    fs::path dir = fs::temp_directory_path() / "uoo9kt_bench_apply";
    fs::create_directories(dir);
    return dir;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The CSV of 9000 new cards, and an empty database whose template card they start from.
struct Files {
    fs::path csv = BenchDir() / "cards.csv";
    fs::path database = BenchDir() / "ProgInfo_20.9KT";
    Files() { std::ofstream(csv, std::ios::binary) << NewCardsCsv(NewCardLines(ConsoleCodes(kCardSlots))); }
    fs::path Journal() const { return CardDatabase(database).HistoryPath(); }
    // Each run starts from the empty database again, with no journal and no backup.
    std::unique_ptr<CardDatabase> EmptyDatabase() const {
        for (const fs::path& left : {Journal(), BenchDir() / kBackupFileName}) fs::remove(left);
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
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<CardDatabase> db = files.EmptyDatabase();
        const long before = MinorFaults();
        state.ResumeTiming();
        const ApplyPlan plan = Plan(files, *db);
        if (!plan.CanApply() || plan.Count(ApplyAction::New) != kCardSlots)
            state.SkipWithError("the file did not plan");
        if (WriteApplyPlan(*db, plan, {}) != ApplyWriteResult::Written)
            state.SkipWithError("the apply was not written");
        faults += MinorFaults() - before;
    }
    state.counters["page_faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
    state.counters["journal_MB"] = static_cast<double>(fs::file_size(files.Journal())) / 1e6;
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

// The apply's parts, timed one by one (counters in seconds per iteration): the
// file read and planned; the kept backup; the cards stored and the database
// file saved; the journal, its entries noted and appended. The database file
// is saved twice here, once alone and once with the journal, so the journal's
// share is the second save less the first; the iteration's own time means
// nothing.
void BM_ApplyNewRowsByPart(benchmark::State& state) {
    const Files files;
    double plan = 0, backup = 0, save = 0, journal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<CardDatabase> db = files.EmptyDatabase();
        state.ResumeTiming();
        const Clock::time_point t0 = Clock::now();
        const ApplyPlan p = Plan(files, *db);
        const Clock::time_point t1 = Clock::now();
        WriteBackup(db->BackupPath(), *db, {});
        const Clock::time_point t2 = Clock::now();
        const auto before = std::make_unique<CardTable>(db->cards);
        for (const ApplyRow& row : p.rows) db->cards[row.slot] = row.after;
        const Clock::time_point stored = Clock::now();
        SaveCardFile(db->path(), db->cards.data(), kCardSlots, db->templ, {});
        const Clock::time_point t3 = Clock::now();
        db->NoteTableChanges(HistoryAction::Apply, *before, p.source);
        db->Save({});
        const Clock::time_point t4 = Clock::now();
        plan += Seconds(t0, t1);
        backup += Seconds(t1, t2);
        save += Seconds(t2, t3);
        journal += Seconds(t3, t4) - Seconds(stored, t3);
    }
    const auto perIteration = [](double total) {
        return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    };
    state.counters["read_plan_s"] = perIteration(plan);
    state.counters["backup_s"] = perIteration(backup);
    state.counters["store_save_s"] = perIteration(save);
    state.counters["journal_s"] = perIteration(journal);
    state.counters["journal_MB"] = static_cast<double>(fs::file_size(files.Journal())) / 1e6;
}
BENCHMARK(BM_ApplyNewRowsByPart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// uoo9kt-cli apply of the 9000 rows into the empty database, start to exit:
// the figure an operator waits for. Counters: the child's CPU time, its peak
// memory and page faults, the journal it wrote.
void BM_ApplyCliProcess(benchmark::State& state) {
    const Files files;
    double cpu = 0, peak = 0;
    long faults = 0;
    for (auto _ : state) {
        files.EmptyDatabase();
        const std::string db = files.database.string(), csv = files.csv.string();
        const char* argv[] = {UOO9KT_CLI_PATH, "--db", db.c_str(), "apply", csv.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const Clock::time_point start = Clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("uoo9kt-cli did not start");
            break;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        state.SetIterationTime(Seconds(start, Clock::now()));
        posix_spawn_file_actions_destroy(&actions);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("uoo9kt-cli apply failed");
        cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        peak = std::max(peak, static_cast<double>(usage.ru_maxrss) / 1024.0);
        faults += usage.ru_minflt;
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["page_faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
    state.counters["peak_MB"] = peak;
    state.counters["journal_MB"] = static_cast<double>(fs::file_size(files.Journal())) / 1e6;
}
BENCHMARK(BM_ApplyCliProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
