// The change history: one entry appended with its sync (against the save's
// own sync), one card's history read from a journal of 200,000 entries, the
// device states of a full database from that journal, and the journal a
// whole-database import writes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "bench_journal.h"
#include "db/card/card.h"
#include "db/history/device_state.h"
#include "db/history/history_file.h"
#include "db/storage/card_database.h"
#include "db/storage/card_file.h"
#include "editor_bench_cards.h"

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

// The first computation of the states of 9000 cards: the newest run of every
// code read from a journal of 200,000 entries (about 20,000 runs, its older
// file included), then every card compared with what its device was given.
// Argument 1: every run the line's, checked, its `check` entry after it.
void BM_DeviceStates200k(benchmark::State& state) {
    const std::unique_ptr<CardTables> db = FullDatabase();
    const fs::path journal = BenchDir() / "states.history";
    WriteJournal(journal, db->cards, 200000, state.range(0) != 0);
    for (int slot = 0; slot < kCardSlots; slot += 3) SetCardText(db->cards[slot].Remark, "после программирования");
    for (int slot = 1; slot < kCardSlots; slot += 3) db->cards[slot].PortLoc[1] ^= 1;
    int stale = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        const ProgrammedDevices devices = ProgrammedDevices::FromJournal(journal);
        stale = 0;
        for (const SettingsEntry_v20& card : db->cards) stale += NeedsProgramming(DeviceStatusOf(card, devices).state);
        runs = devices.size();
        benchmark::DoNotOptimize(stale);
    }
    state.counters["runs"] = static_cast<double>(runs);
    state.counters["stale"] = stale;
    // The journal of checked runs has shorter lines: it may not have moved aside.
    std::error_code none;
    const std::uintmax_t older = fs::file_size(fs::path(journal).concat(".1"), none);
    state.counters["MiB"] = static_cast<double>(fs::file_size(journal) + (none ? 0 : older)) / (1 << 20);
}
BENCHMARK(BM_DeviceStates200k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A save brings its own card's state up to date: the card against its device.
void BM_CardStateAfterSave(benchmark::State& state) {
    const std::unique_ptr<CardTables> db = FullDatabase();
    const fs::path journal = BenchDir() / "states.history";
    WriteJournal(journal, db->cards);
    const ProgrammedDevices devices = ProgrammedDevices::FromJournal(journal);
    int slot = 0;
    for (auto _ : state) {
        slot = (slot + 4321) % kCardSlots;
        SettingsEntry_v20& card = db->cards[slot];
        card.PortLoc[1] ^= 1;
        benchmark::DoNotOptimize(DeviceStatusOf(card, devices));
    }
}
BENCHMARK(BM_CardStateAfterSave)->Unit(benchmark::kMicrosecond);

// A card with every field an installer fills, its values drawn from `variant`.
SettingsEntry_v20 FilledCard(int slot, int variant) {
    SettingsEntry_v20 c = EmptyCard();
    const auto v = static_cast<std::uint8_t>(variant);
    const auto s = static_cast<std::uint8_t>(slot);
    const std::uint8_t gate1[4] = {192, 168, v, 1}, gate2[4] = {192, 168, v, 2}, mask[4] = {255, 255, 255, 0},
                       ipLoc[4] = {192, 168, v, s}, rem1[4] = {10, v, 0, 7}, rem2[4] = {10, v, 0, 8};
    std::copy(gate1, gate1 + 4, c.GateIP1);
    std::copy(gate2, gate2 + 4, c.GateIP2);
    std::copy(mask, mask + 4, c.Mask);
    std::copy(ipLoc, ipLoc + 4, c.IPLoc);
    std::copy(rem1, rem1 + 4, c.IPRem1);
    std::copy(rem2, rem2 + 4, c.IPRem2);
    c.Mac[3] = v;
    c.Mac[4] = static_cast<std::uint8_t>(slot >> 8);
    c.Mac[5] = s;
    SetPort(c.PortLoc, static_cast<std::uint16_t>(6000 + variant));
    SetPort(c.PortRem1, static_cast<std::uint16_t>(7000 + variant));
    SetPort(c.PortRem2, static_cast<std::uint16_t>(7100 + variant));
    const std::string n = std::to_string(variant);
    SetCardText(c.Pin1, Numbered("1", variant % 1000));
    SetCardText(c.Pin2, Numbered("2", variant % 1000));
    SetCardText(c.Ip1Gsm, "91.100." + n + ".20");
    SetCardText(c.Ip2Gsm, "91.100." + n + ".21");
    SetCardText(c.Port1Gsm, Numbered("90", variant % 100));
    SetCardText(c.Port2Gsm, Numbered("91", variant % 100));
    SetCardText(c.APN1, variant % 2 ? "internet.mts.ru" : "internet.beeline.ru");
    SetCardText(c.APN2, variant % 2 ? "internet.beeline.ru" : "internet.mts.ru");
    SetCardText(c.LoginGsm1, "mts" + n);
    SetCardText(c.LoginGsm2, "beeline" + n);
    SetCardText(c.PassGsm1, "mts" + n);
    SetCardText(c.PassGsm2, "beeline" + n);
    c.RCControl = static_cast<std::uint8_t>(30 + variant);
    c.KodUoo = static_cast<std::uint32_t>(100000 + slot);
    const std::uint8_t cord[6] = {1, 2, 3, 4, v, 0};
    std::copy(cord, cord + 6, c.Cord);
    c.Relay[0] = 1;
    c.Relay[1] = v;
    c.BalCritical = static_cast<std::uint16_t>(50 + variant);
    SetCardText(c.BalCodeSim1, "*10" + n + "#");
    SetCardText(c.BalPhoneSim1, Numbered("8916123456", variant % 10));
    c.TimeEth = static_cast<std::uint16_t>(30 + variant);
    c.TimeGsm = static_cast<std::uint16_t>(45 + variant);
    SetCardText(c.NCard, Numbered("N", slot, ("-" + n).c_str()));
    SetCardText(c.Object, Numbered("\xCC\xE0\xE3\xE0\xE7\xE8\xED \xB9", slot, (" \xEF\xF0. " + n).c_str()));
    SetCardText(c.Address, Numbered("\xF3\xEB. \xCB\xE5\xED\xE8\xED\xE0, ", slot, ("/" + n).c_str()));
    SetCardText(c.PUK1, Numbered("1111222", variant % 10));
    SetCardText(c.Number1, Numbered("+7916", 1000000 + slot, n.c_str()));
    SetCardText(c.SIM1_ID, Numbered("8970101", 100000 + slot, n.c_str()));
    SetCardText(c.PUK2, Numbered("3333444", variant % 10));
    SetCardText(c.Number2, Numbered("+7903", 1000000 + slot, n.c_str()));
    SetCardText(c.SIM2_ID, Numbered("8970102", 100000 + slot, n.c_str()));
    c.UseSim = 3;
    c.BalEnable = 1;
    c.Version = 2;
    c.EditDate = 45000 + variant + slot * 0.0001;
    return c;
}

// What a whole-database import writes to the journal: another full database
// of the same 9000 devices, every field an installer fills different (one
// entry per card), then one of 9000 other devices (each card removed and
// another added: two entries per card).
void BM_ImportJournal(benchmark::State& state) {
    const fs::path dir = BenchDir() / "import";
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto mine = std::make_unique<CardTables>();
    auto changed = std::make_unique<CardTables>();
    auto others = std::make_unique<CardTables>();
    for (int slot = 0; slot < kCardSlots; ++slot) {
        mine->cards[slot] = FilledCard(slot, 1);
        changed->cards[slot] = FilledCard(slot, 2);
        others->cards[slot] = FilledCard(slot, 3);
        others->cards[slot].KodUoo += 1000000;
    }
    const ErrorReport quiet = [](const std::string&, const std::string&) {};
    SaveCardFile(dir / "changed.9KT", changed->cards.data(), kCardSlots, changed->templ, quiet);
    SaveCardFile(dir / "others.9KT", others->cards.data(), kCardSlots, others->templ, quiet);
    std::uintmax_t changedBytes = 0, othersBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(dir / "db.9KT.history");
        SaveCardFile(dir / "db.9KT", mine->cards.data(), kCardSlots, mine->templ, quiet);
        state.ResumeTiming();
        auto db = std::make_unique<CardDatabase>(dir / "db.9KT");
        db->Load();
        db->Import(dir / "changed.9KT", quiet);
        db->Save(quiet);
        changedBytes = fs::file_size(dir / "db.9KT.history");
        db->Import(dir / "others.9KT", quiet);
        db->Save(quiet);
        othersBytes = fs::file_size(dir / "db.9KT.history") - changedBytes;
    }
    state.counters["changed_MB"] = static_cast<double>(changedBytes) / 1e6;
    state.counters["replaced_MB"] = static_cast<double>(othersBytes) / 1e6;
}
BENCHMARK(BM_ImportJournal)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
