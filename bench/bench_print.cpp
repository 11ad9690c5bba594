// The printouts: the sheets of 100 full cards and the list of the devices to
// visit over a full database, rendered to PDF in memory as the CLI and the
// window do.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>
#include <vector>

#include "db/card/day_count.h"
#include "print/pdf_output.h"
#include "db/storage/visit_cards.h"
#include "support/test_cards.h"

namespace {

// Every card needs a visit, with the longest object and address texts: the
// list's worst case.
std::unique_ptr<CardTables> FullDatabase() {
    auto db = std::make_unique<CardTables>();
    for (int i = 0; i < kCardSlots; ++i) {
        SettingsEntry_v20& c = db->cards[i];
        c = RealisticCard(100000u + static_cast<std::uint32_t>(i) * 7919u % 90000u, std::uint8_t(i));
        std::string object = "\xCC\xE0\xE3\xE0\xE7\xE8\xED \xB9" + std::to_string(i) + " ";  // "Магазин №"
        while (object.size() < sizeof c.Object - 1) object += "\xF2\xEE\xF0\xE3\xEE\xE2\xFB\xE9 ";  // "торговый "
        SetCardText(c.Object, object);
        SetCardText(c.Address, object);
        if (i % 2) c.ProgDate = c.EditDate - 1;
    }
    return db;
}

void BM_CardSheets100(benchmark::State& state) {
    const std::unique_ptr<CardTables> db = FullDatabase();
    std::vector<const SettingsEntry_v20*> cards;
    for (int i = 0; i < 100; ++i) cards.push_back(&db->cards[i]);
    PrintOptions options;
    options.printedAt = DayCountNow();
    for (auto _ : state) {
        const QByteArray pdf = CardSheetsPdf(cards, options);
        if (pdf.isEmpty()) state.SkipWithError("no PDF");
        benchmark::DoNotOptimize(pdf.data());
    }
}
BENCHMARK(BM_CardSheets100)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VisitList9000(benchmark::State& state) {
    const std::unique_ptr<CardTables> db = FullDatabase();
    PrintOptions options;
    options.printedAt = DayCountNow();
    for (auto _ : state) {
        const QByteArray pdf = VisitListPdf(VisitListCards(db->cards, ProgrammedDevices{}), options);
        if (pdf.isEmpty()) state.SkipWithError("no PDF");
        benchmark::DoNotOptimize(pdf.data());
    }
}
BENCHMARK(BM_VisitList9000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
