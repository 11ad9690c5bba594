// uoo9kt-cli on a server (--server CONNINFO): the connection, and the
// server's database as every command works on it.
#pragma once

#include <memory>

#include "cli_database.h"
#include "db/server/pg_connection.h"
#include "db/storage/card_database.h"

struct CliArgs;

// Connects to the server of --server; a CONNINFO holding a password, a server
// not reached and a login refused end the command.
std::unique_ptr<PgConnection> ConnectCliServer(const CliArgs& args);

// The server's cards, template card and journal, read as one snapshot; a
// save writes back what changed since. A command that writes (`writes`)
// first sends the programming stamps kept on this computer for the server,
// each told on standard error.
std::unique_ptr<CardDatabase> ReadCliServerDatabase(const CliArgs& args, bool writes = false);

// Runs `work`; a ServerError ends the command with its text.
template <typename Work>
auto OnServer(Work&& work) {
    try {
        return work();
    } catch (const ServerError& e) {
        throw CommandFailure{e.text};
    }
}
