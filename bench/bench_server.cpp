// The card database on a PostgreSQL server, on a cluster of the benchmark's
// own (tests/server/pg_cluster.sh: a Unix socket, fsync off), started for the
// run and stopped after it: opening 9000 cards with their journal, one card's
// save with its journal entry, and four clients saving different cards at
// once, each on its own connection, and a save until another client has it. Needs PostgreSQL's server programs
// (scripts/install-deps.sh); run build/bench/bench_server, or all the
// benchmarks with scripts/bench.sh.
#include <benchmark/benchmark.h>

#include <poll.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/history/change_history.h"
#include "db/server/pg_connection.h"
#include "db/server/server_cards.h"
#include "db/server/server_database.h"
#include "db/server/server_schema.h"
#include "db/storage/card_database.h"
#include "pg_own_cluster.h"
#include "support/card_files.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

// The cluster with two databases of 9000 cards as one apply made them: "cards"
// without a journal, "journal" with that apply's 9000 entries, so the
// journal's share of an opening shows.
class BenchServer {
public:
    BenchServer() : cluster_(UOO9KT_PG_CLUSTER) {
        const fs::path folder = fs::temp_directory_path() / "uoo9kt_bench_server";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path file = folder / kDatabaseFileName;
        CardDatabase db(file);
        db.templ = CompanyTemplate();
        const std::vector<std::uint32_t> codes = ConsoleCodes(kCardSlots);
        for (int slot = 0; slot < kCardSlots; ++slot) {
            const auto at = static_cast<std::size_t>(slot);
            db.cards[at] = RealisticCard(codes[at], static_cast<std::uint8_t>(slot));
            SetCardText(db.cards[at].Object, "Магазин №" + std::to_string(slot) + "; отдел продаж");
        }
        if (!db.Save({})) throw std::runtime_error("the database file was not written");
        Push("cards", file);
        const auto empty = std::make_unique<CardTable>();
        db.NoteTableChanges(HistoryAction::Apply, *empty, folder / "cards.csv");
        if (!db.Save({})) throw std::runtime_error("the database file was not written");
        Push("journal", file);
        fs::remove_all(folder);
    }

    std::string Conninfo(const std::string& database) const { return cluster_.Conninfo() + " dbname=" + database; }
    std::unique_ptr<ServerCardDatabase> Open(const std::string& database = "journal") const {
        const std::string conninfo = Conninfo(database);
        return ServerCardDatabase::Read(std::make_unique<PgConnection>(conninfo, "uoo9kt-bench"), conninfo);
    }

private:
    void Push(const std::string& database, const fs::path& file) {
        PgConnection(Conninfo("postgres"), "uoo9kt-bench").Exec("CREATE DATABASE " + database);
        PgConnection connection(Conninfo(database), "uoo9kt-bench");
        InitServerSchema(connection);
        PushCardFile(connection, file, false);
    }

    PgOwnCluster cluster_;
};

const BenchServer& Server() {
    static const BenchServer server;
    return server;
}

// The save an operator makes: one card's object changed, its journal entry noted.
bool SaveObject(ServerCardDatabase& db, int slot, const std::string& object) {
    const SettingsEntry_v20 before = db.cards[static_cast<std::size_t>(slot)];
    SetCardText(db.cards[static_cast<std::size_t>(slot)].Object, object);
    db.NoteCardChange(HistoryAction::Save, slot, before);
    return db.Save({});
}

// Connecting, the schema's check, 9000 cards and their journal read in one
// transaction, the journal's scratch copy written; /0 without a journal,
// /9000 with the 9000 entries of the apply that made the cards.
void BM_ServerOpen9000(benchmark::State& state) {
    const BenchServer& server = Server();
    const std::string database = state.range(0) == 0 ? "cards" : "journal";
    for (auto _ : state) benchmark::DoNotOptimize(server.Open(database));
}
BENCHMARK(BM_ServerOpen9000)->Arg(0)->Arg(kCardSlots)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_ServerSaveOneCard(benchmark::State& state) {
    const std::unique_ptr<ServerCardDatabase> db = Server().Open();
    int n = 0;
    for (auto _ : state) {
        if (!SaveObject(*db, n % kCardSlots, "Склад " + std::to_string(n))) state.SkipWithError("save refused");
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServerSaveOneCard)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Each client (thread) its own connection and its own cards, so none is
// refused; items/s is the saves of all four per second of wall time.
void BM_ServerSavesFourClients(benchmark::State& state) {
    const std::unique_ptr<ServerCardDatabase> db = Server().Open();
    const int client = state.thread_index();
    int n = 0;
    for (auto _ : state) {
        const int slot = client + state.threads() * (n % (kCardSlots / state.threads()));
        if (!SaveObject(*db, slot, "c" + std::to_string(client) + "-s" + std::to_string(n)))
            state.SkipWithError("save refused");
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServerSavesFourClients)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(4)->MinTime(3.0);

// A save in one window until another has it in its cards: the save, its
// notice on the other's listening connection, and the other's read of the
// slots it names, as the window does (less the moment it gathers a burst in).
void BM_ServerSaveSeenElsewhere(benchmark::State& state) {
    const BenchServer& server = Server();
    const std::unique_ptr<ServerCardDatabase> writer = server.Open();
    const std::unique_ptr<ServerCardDatabase> reader = server.Open();
    PgConnection listener(server.Conninfo("journal"), "uoo9kt-bench");
    listener.Exec("LISTEN uoo9kt");
    // Every run of the benchmark writes objects of its own: a save that changes nothing sends no notice.
    static int n = 0;
    for (auto _ : state) {
        const int slot = n % kCardSlots;
        const std::string object = "seen " + std::to_string(n++);
        if (!SaveObject(*writer, slot, object)) state.SkipWithError("save refused");
        for (bool heard = false; !heard;) {
            pollfd watch{listener.Socket(), POLLIN, 0};
            ::poll(&watch, 1, 1000);
            for (const std::string& notice : listener.TakeNotices("uoo9kt"))
                heard = heard || notice.rfind("cards", 0) == 0;
        }
        reader->RefreshCards({slot}, -1);
        if (CardText(reader->cards[static_cast<std::size_t>(slot)].Object) != object) state.SkipWithError("not seen");
    }
}
BENCHMARK(BM_ServerSaveSeenElsewhere)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
