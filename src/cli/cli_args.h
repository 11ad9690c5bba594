// Command-line words: the command, its positional arguments and its options.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct CliArgs {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;  // --db FILE, --port PATH, --out FILE
    std::set<std::string> flags;                // --json

    std::optional<std::string> Value(const std::string& option) const;
    bool Flag(const std::string& option) const { return flags.count(option) != 0; }
};

// Thrown for words the tool does not understand; ends with exit status 2.
struct UsageError {
    std::string text;
};

// Options that take a value and plain flags are told apart by name.
CliArgs ParseCliArgs(const std::vector<std::string>& words);

// Fails with a UsageError unless the command got exactly `count` positional
// words and only the options listed.
void ExpectArgs(const CliArgs& args, std::size_t count, const std::set<std::string>& allowed);
