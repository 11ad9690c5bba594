/*
 * Opens a server's card database for a command. ConnectCliServer refuses an unacceptable conninfo
 * before connecting; ReadCliServerDatabase moves that connection into the database it reads. Both
 * run server work through OnServer, so a ServerError ends the command as a CommandFailure.
 */
#include "cli_server.h"

#include <iostream>
#include <string>

#include "cli_args.h"
#include "cli_database.h"
#include "db/server/server_conninfo.h"
#include "db/server/server_database.h"

std::unique_ptr<PgConnection> ConnectCliServer(const CliArgs& args) {
    const std::string conninfo = args.Value("--server").value_or("");
    if (const std::optional<std::string> refused = ConninfoRefusal(conninfo)) throw CommandFailure{*refused};
    return OnServer([&] { return std::make_unique<PgConnection>(conninfo, "uoo9kt-cli"); });
}

std::unique_ptr<CardDatabase> ReadCliServerDatabase(const CliArgs& args, bool writes) {
    std::unique_ptr<PgConnection> connection = ConnectCliServer(args);
    std::unique_ptr<ServerCardDatabase> db = OnServer(
        [&] { return ServerCardDatabase::Read(std::move(connection), args.Value("--server").value_or(""), writes); });
    for (const std::uint32_t code : db->SentPending())
        std::cerr << "Отметка о программировании карточки " << code << " отправлена на сервер\n";
    // Journal warnings go to standard error, so the results on standard output stay clear for
    // scripts.
    db->SetHistoryWarning([](const std::string& text) { std::cerr << text << '\n'; });
    return db;
}
