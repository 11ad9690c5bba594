// The help texts of uoo9kt-cli, made from the command table.
#pragma once

#include <string>

struct CliCommand;

// Every command and option.
std::string CliUsage();

// "Использование: uoo9kt-cli [--db FILE] show CODE [--json]"
std::string CliCommandUsageLine(const CliCommand& command);

// One command: its usage line, what it does, its options.
std::string CliCommandHelp(const CliCommand& command);
