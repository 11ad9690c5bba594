// Command-line words: the command, its positional arguments and its options.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct CliArgs {
    std::string command;  // empty only with --help or --version
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;  // --db FILE, --port PATH, --out FILE
    std::set<std::string> flags;                // --json, --help, --version

    std::optional<std::string> Value(const std::string& option) const;
    bool Flag(const std::string& option) const { return flags.count(option) != 0; }
};

// Words the tool does not understand; ends with exit status 2. `command` is
// set when the command was known, so its usage can follow the text.
struct UsageError {
    std::string text;
    std::string command;
};

// Checks the words against the command table: a known command, the options it
// takes, each value option at most once, and exactly its positional words.
// With --help or --version only the command name is checked.
CliArgs ParseCliArgs(const std::vector<std::string>& words);
