/*
 * Creates or upgrades the card schema on a server, or pushes a local card file into it. RunServer
 * picks the action from the first word, the word count and --replace; each action opens its own
 * connection and makes its database calls through OnServer. Wrong usage leaves as UsageError, a
 * bad card file as CommandFailure.
 */
#include "server_commands.h"

#include <iostream>

#include "cli_args.h"
#include "cli_database.h"
#include "cli_server.h"
#include "db/server/server_cards.h"
#include "db/server/server_schema.h"

namespace {

// A command cut off (Ctrl+C, a lost connection) leaves the server as it was:
// each runs in one transaction.
int RunInit(const CliArgs& args) {
    const std::unique_ptr<PgConnection> connection = ConnectCliServer(args);
    const int before = OnServer([&] { return InitServerSchema(*connection); });
    // The version found before the call picks the message: 0 means there was no schema, the
    // current version means nothing had to change.
    if (before == kServerSchemaVersion) {
        std::cout << "Схема базы на сервере уже создана (версия " << kServerSchemaVersion << ")\n";
    } else if (before == 0) {
        std::cout << "Схема базы на сервере создана (версия " << kServerSchemaVersion << ")\n";
    } else {
        std::cout << "Схема базы на сервере обновлена: версия " << before << " → " << kServerSchemaVersion << '\n';
    }
    return 0;
}

int RunPush(const CliArgs& args) {
    // Resolved before connecting, so a failure here comes before any contact with the server.
    const std::filesystem::path file = ExistingInputFile(args.positional[1]);
    const std::unique_ptr<PgConnection> connection = ConnectCliServer(args);
    OnServer([&] { RequireServerSchema(*connection, args.Value("--server").value_or("")); });
    PushResult pushed;
    try {
        pushed = OnServer([&] { return PushCardFile(*connection, file, args.Flag("--replace")); });
    } catch (const CardFileError& e) {
        throw CommandFailure{e.what()};
    }
    std::cout << "Карточек: " << pushed.cards << ", записей журнала изменений: " << pushed.journalLines << '\n';
    return 0;
}

}  // namespace

int RunServer(const CliArgs& args) {
    const std::string& action = args.positional[0];
    const std::size_t words = args.positional.size();
    if (action == "init" && words == 1 && !args.Flag("--replace")) return RunInit(args);
    if (action == "push" && words == 2) return RunPush(args);
    // Reached only when the word count or --replace ruled out the call above.
    if (action == "init") throw UsageError{"server init не принимает ни аргументов, ни --replace", "server"};
    if (action == "push") throw UsageError{"server push: нужен один аргумент FILE", "server"};
    throw UsageError{"неизвестное действие server " + action + " (init или push)", "server"};
}
