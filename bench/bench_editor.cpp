// Main window figures with a full database: start-up to a shown window (a
// real process), selecting another row, and the search.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_journal.h"
#include "editor/main_window/card_list_model.h"
#include "editor/main_window/tform1.h"
#include "editor/shared/qt_prompts.h"
#include "editor_bench_cards.h"

extern char** environ;

namespace {

std::string g_childPath;

struct Window {
    Window() {
        QDir::setCurrent(dir.path());
        WriteFullDatabase(dir.path().toStdString());
        form = std::make_unique<TForm1>(prompts);
        form->show();
        QCoreApplication::processEvents();
    }
    QTemporaryDir dir;
    QtPrompts prompts;
    std::unique_ptr<TForm1> form;
};

// One start of a fresh editor process in `dir`: seconds from the start to its
// "shown" line and to its "states" line, and the longest stall of its event
// loop while the states filled in (ms); shown < 0 when it did not show.
struct Startup {
    double shown = -1;
    double states = -1;
    double stallMs = -1;
};

Startup StartEditor(const std::string& dir) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    char* argv[] = {g_childPath.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, g_childPath.c_str(), &actions, nullptr, argv, environ) == 0;
    close(out[1]);
    Startup figures;
    std::string text;
    char chunk[64];
    for (ssize_t got; spawned && (got = read(out[0], chunk, sizeof chunk)) > 0;) {
        const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        text.append(chunk, static_cast<std::size_t>(got));
        if (figures.shown < 0 && text.rfind("shown\n", 0) == 0) figures.shown = at;
        const std::size_t states = text.find("states ");
        if (figures.states < 0 && states != std::string::npos && text.find('\n', states) != std::string::npos) {
            figures.states = at;
            figures.stallMs = std::stod(text.substr(states + 7));
        }
    }
    close(out[0]);
    int status = 0;
    if (spawned) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return figures;
}

void RunStartups(benchmark::State& state, const std::string& dir) {
    double states = 0, stall = 0;
    for (auto _ : state) {
        const Startup figures = StartEditor(dir);
        if (figures.shown < 0 || figures.states < 0) state.SkipWithError("child did not show or fill its states");
        state.SetIterationTime(figures.shown);
        states = std::max(states, figures.states);
        stall = std::max(stall, figures.stallMs);
    }
    state.counters["states_ms"] = states * 1000;
    state.counters["stall_ms"] = stall;
}

// Process start to the "shown" line of a fresh editor process.
void BM_StartupToShown(benchmark::State& state) {
    QTemporaryDir dir;
    WriteFullDatabase(dir.path().toStdString());
    RunStartups(state, dir.path().toStdString());
}
BENCHMARK(BM_StartupToShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same beside a change journal of 200,000 entries: the window shows as
// soon, and the states fill in after it (states_ms: the slowest start to the
// states; stall_ms: the longest the event loop stood still meanwhile).
void BM_StartupToShownWithJournal(benchmark::State& state) {
    QTemporaryDir dir;
    WriteFullDatabase(dir.path().toStdString());
    WriteJournal(std::filesystem::path(dir.path().toStdString()) / "ProgInfo_20.9KT.history", FullDatabase()->cards);
    RunStartups(state, dir.path().toStdString());
}
BENCHMARK(BM_StartupToShownWithJournal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A save brings its own row up to date, its state against the journal's run
// of its code included.
void BM_RowAfterSave(benchmark::State& state) {
    const std::unique_ptr<CardTables> db = FullDatabase();
    QTemporaryDir dir;
    const std::filesystem::path journal = std::filesystem::path(dir.path().toStdString()) / "db.history";
    WriteJournal(journal, db->cards);
    CardListModel model(db->cards);
    model.SetDevices(ProgrammedDevices::FromJournal(journal));
    int slot = 0;
    for (auto _ : state) {
        slot = (slot + 4321) % kCardSlots;
        db->cards[slot].PortLoc[1] ^= 1;
        model.RefreshRow(slot);
    }
}
BENCHMARK(BM_RowAfterSave)->Unit(benchmark::kMicrosecond);

void BM_ShowCard(benchmark::State& state) {
    Window w;
    auto* grid = w.form->findChild<QTableView*>("SetsGrid");
    int slot = 0;
    for (auto _ : state) {
        slot = (slot + 4321) % kCardSlots;
        grid->setCurrentIndex(grid->model()->index(slot, 1));  // the row's selection shows its card
    }
}
BENCHMARK(BM_ShowCard)->Unit(benchmark::kMicrosecond);

void BM_FindNextCardNoMatch(benchmark::State& state) {
    Window w;
    auto* edit = w.form->findChild<QLineEdit*>("SearchEdit");
    {
        const QSignalBlocker quiet(edit);
        edit->setText(QStringLiteral("нет такого"));
    }
    auto* next = w.form->findChild<QToolButton*>("SpeedButton3");
    for (auto _ : state) next->click();
}
BENCHMARK(BM_FindNextCardNoMatch)->Unit(benchmark::kMicrosecond);

// One keystroke in the search box: the text changes and the search runs from the top.
void BM_SearchKeystroke(benchmark::State& state) {
    Window w;
    auto* edit = w.form->findChild<QLineEdit*>("SearchEdit");
    const QString texts[] = {QStringLiteral("магазин №8999"), QStringLiteral("zzz")};
    int i = 0;
    for (auto _ : state) edit->setText(texts[i++ % 2]);
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

// Refilling all 9000 rows, as after an import or merge: texts, dates, the
// device states and their count.
void BM_RefreshCardList(benchmark::State& state) {
    Window w;
    for (auto _ : state) w.form->RefreshCardList();
}
BENCHMARK(BM_RefreshCardList)->Unit(benchmark::kMillisecond);

// The same with the filter on: every row shown or hidden by its card's state.
void BM_RefreshCardListFiltered(benchmark::State& state) {
    Window w;
    w.form->findChild<QCheckBox*>("StaleFilterBox")->click();
    for (auto _ : state) w.form->RefreshCardList();
}
BENCHMARK(BM_RefreshCardListFiltered)->Unit(benchmark::kMillisecond);

// The operator ticks the filter, then clears it.
void BM_StaleFilterOnAndOff(benchmark::State& state) {
    Window w;
    auto* box = w.form->findChild<QCheckBox*>("StaleFilterBox");
    for (auto _ : state) {
        box->click();
        box->click();
    }
}
BENCHMARK(BM_StaleFilterOnAndOff)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_childPath = QCoreApplication::applicationDirPath().toStdString() + "/editor_startup_child";
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
