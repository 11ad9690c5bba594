#include "cli_server.h"

#include <iostream>
#include <string>

#include "cli_args.h"
#include "cli_database.h"
#include "db/server/server_conninfo.h"
#include "db/server/server_database.h"

namespace {

// What works with --server so far; every other command that touches the
// database is refused, so no local file is read or written in its place.
bool WorksOnServer(const CliArgs& args) {
    static const char* const kReady[] = {"list",   "show",  "csv",   "export", "history", "diff",    "sheet",  "visits",
                                         "server", "ports", "apply", "import", "merge",   "program", "verify", "read"};
    for (const char* name : kReady) {
        if (args.command == name) return true;
    }
    return false;
}

}  // namespace

void RefuseOnServerIfUnbuilt(const CliArgs& args) {
    if (!args.Value("--server") || WorksOnServer(args)) return;
    throw CommandFailure{"Команда " + args.command + " пока не работает с сервером"};
}

std::unique_ptr<PgConnection> ConnectCliServer(const CliArgs& args) {
    const std::string conninfo = args.Value("--server").value_or("");
    if (const std::optional<std::string> refused = ConninfoRefusal(conninfo)) throw CommandFailure{*refused};
    return OnServer([&] { return std::make_unique<PgConnection>(conninfo, "uoo9kt-cli"); });
}

std::unique_ptr<CardDatabase> ReadCliServerDatabase(const CliArgs& args) {
    std::unique_ptr<PgConnection> connection = ConnectCliServer(args);
    std::unique_ptr<CardDatabase> db = OnServer([&]() -> std::unique_ptr<CardDatabase> {
        return ServerCardDatabase::Read(std::move(connection), args.Value("--server").value_or(""));
    });
    db->SetHistoryWarning([](const std::string& text) { std::cerr << text << '\n'; });
    return db;
}
