// One client of the server's load test: reads the server's cards, then saves
// one card after another, each chosen at random among the first SLOTS, its
// object set to a marker of this client and save ("c2-s17"), as an operator's
// save does it (the card and its journal entry). A save refused reads the
// server again and the client moves on; a connection lost is made again
// first. One line per save, flushed at once:
//   saved MARKER SLOT
//   refused MARKER SLOT conflict|lost|other TEXT
// Exit 0 once every save was tried, 1 when the server could not be reached.
#include <chrono>
#include <iostream>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>

#include "db/server/pg_connection.h"
#include "db/server/server_database.h"

namespace {

constexpr int kConnectTries = 200;
constexpr auto kConnectPause = std::chrono::milliseconds(50);

// The server read again, as long as it takes to come back after a restart.
std::unique_ptr<ServerCardDatabase> Open(const std::string& conninfo, std::string& why) {
    for (int tries = 0; tries < kConnectTries; ++tries) {
        try {
            return ServerCardDatabase::Read(std::make_unique<PgConnection>(conninfo, "uoo9kt-load"), conninfo);
        } catch (const ServerError& e) {
            why = e.text;
        }
        std::this_thread::sleep_for(kConnectPause);
    }
    return nullptr;
}

// Why the save was refused: the operator's text sorted by what it says.
const char* ReasonOf(const std::string& text) {
    static const std::regex conflict("Карточку \\d+ изменил .* в \\d\\d:\\d\\d; ваши изменения не записаны");
    if (std::regex_match(text, conflict)) return "conflict";
    if (text.rfind("Соединение с сервером потеряно", 0) == 0) return "lost";
    return "other";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: " << argv[0] << " CONNINFO CLIENT SAVES SLOTS\n";
        return 2;
    }
    const std::string conninfo = argv[1];
    const int client = std::stoi(argv[2]);
    const int saves = std::stoi(argv[3]);
    const int slots = std::stoi(argv[4]);
    std::mt19937 random(static_cast<std::mt19937::result_type>(client));
    std::uniform_int_distribution<int> anySlot(0, slots - 1);

    std::string why;
    std::unique_ptr<ServerCardDatabase> db = Open(conninfo, why);
    for (int n = 1; n <= saves && db; ++n) {
        const int slot = anySlot(random);
        const std::string marker = "c" + std::to_string(client) + "-s" + std::to_string(n);
        const SettingsEntry_v20 before = db->cards[static_cast<std::size_t>(slot)];
        SetCardText(db->cards[static_cast<std::size_t>(slot)].Object, marker);
        db->NoteCardChange(HistoryAction::Save, slot, before);
        std::string told;
        if (db->Save([&](const std::string&, const std::string& text) { told = text; })) {
            std::cout << "saved " << marker << ' ' << slot << std::endl;
            continue;
        }
        std::cout << "refused " << marker << ' ' << slot << ' ' << ReasonOf(told) << ' ' << told << std::endl;
        db = Open(conninfo, why);
    }
    if (!db) {
        std::cerr << "the server did not come back: " << why << '\n';
        return 1;
    }
    return 0;
}
