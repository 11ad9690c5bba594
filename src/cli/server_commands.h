// server init, server push FILE [--replace]: the card database on a server.
#pragma once

struct CliArgs;

int RunServer(const CliArgs& args);
