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
#include <chrono>
#include <cstdio>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/shared/qt_prompts.h"
#include "editor/main_window/tform1.h"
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

// Process start to the "shown" line of a fresh editor process.
void BM_StartupToShown(benchmark::State& state) {
    QTemporaryDir dir;
    WriteFullDatabase(dir.path().toStdString());
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) state.SkipWithError("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string cwd = dir.path().toStdString();
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        char* argv[] = {g_childPath.data(), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, g_childPath.c_str(), &actions, nullptr, argv, environ) != 0) state.SkipWithError("spawn");
        close(out[1]);
        char line[16] = {};
        const ssize_t got = read(out[0], line, sizeof line - 1);
        const auto shown = std::chrono::steady_clock::now();
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        if (got <= 0 || std::string(line).rfind("shown", 0) != 0) state.SkipWithError("child did not show");
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    }
}
BENCHMARK(BM_StartupToShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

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
