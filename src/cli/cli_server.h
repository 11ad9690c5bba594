// uoo9kt-cli on a server (--server CONNINFO): the connection, the commands
// that read from it, and the refusal of those that cannot work there yet.
#pragma once

#include <memory>

#include "cli_database.h"
#include "db/server/pg_connection.h"
#include "db/storage/card_database.h"

struct CliArgs;

// Ends with exit status 1 and a message when the command of `args` cannot
// work on a server yet; before anything is read or written.
void RefuseOnServerIfUnbuilt(const CliArgs& args);

// Connects to the server of --server; a CONNINFO holding a password, a server
// not reached and a login refused end the command.
std::unique_ptr<PgConnection> ConnectCliServer(const CliArgs& args);

// The server's cards, template card and journal, read as one snapshot.
std::unique_ptr<CardDatabase> ReadCliServerDatabase(const CliArgs& args);

// Runs `work`; a ServerError ends the command with its text.
template <typename Work>
auto OnServer(Work&& work) {
    try {
        return work();
    } catch (const ServerError& e) {
        throw CommandFailure{e.text};
    }
}
