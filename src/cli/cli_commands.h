// The commands and options of uoo9kt-cli, one entry each; the parser, the
// help texts and the dispatch all read these tables.
#pragma once

#include <string>
#include <vector>

struct CliArgs;

struct CliOption {
    const char* name;                 // "--port"
    const char* valueName;            // "PATH"; nullptr for a flag
    const char* help;                 // one line, Russian
    const char* shortName = nullptr;  // "-h"
};

struct CliCommand {
    const char* name;
    std::vector<const char*> arguments;      // positional words, all required: {"CODE"}
    std::vector<const char*> options;        // what the command takes beyond the global ones
    const char* help;                        // one line, Russian
    int (*run)(const CliArgs&);              // gets words already checked against this entry
    bool repeatsLast = false;                // the last positional word takes one or more: "CODE..."
    std::vector<const char*> required = {};  // options of `options` the command cannot do without
    bool argumentsOptional = false;          // the positional words may be left out: "[CODE...]"
};

// Every option; a command takes the ones its entry lists and the global ones.
extern const std::vector<CliOption> kCliOptions;
extern const std::vector<CliCommand> kCliCommands;

// --db, --data-folder, --user-folder, --server, --help and --version go with every command.
bool IsGlobalCliOption(const std::string& name);

const CliOption* FindCliOption(const std::string& name);
const CliCommand* FindCliCommand(const std::string& name);
