#include "cli_args.h"

namespace {

const std::set<std::string> kValueOptions = {"--db", "--port", "--out"};
const std::set<std::string> kFlagOptions = {"--json"};

}  // namespace

std::optional<std::string> CliArgs::Value(const std::string& option) const {
    auto it = values.find(option);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

CliArgs ParseCliArgs(const std::vector<std::string>& words) {
    CliArgs args;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (kValueOptions.count(w)) {
            if (i + 1 >= words.size()) throw UsageError{"option " + w + " needs a value"};
            if (args.values.count(w)) throw UsageError{"option " + w + " given twice"};
            args.values[w] = words[++i];
        } else if (kFlagOptions.count(w)) {
            args.flags.insert(w);
        } else if (w.size() > 1 && w[0] == '-') {
            throw UsageError{"unknown option " + w};
        } else if (args.command.empty()) {
            args.command = w;
        } else {
            args.positional.push_back(w);
        }
    }
    if (args.command.empty()) throw UsageError{"no command given"};
    return args;
}

void ExpectArgs(const CliArgs& args, std::size_t count, const std::set<std::string>& allowed) {
    if (args.positional.size() != count) {
        throw UsageError{args.command + ": expected " + std::to_string(count) + " argument(s)"};
    }
    for (const auto& [option, value] : args.values) {
        if (option != "--db" && !allowed.count(option)) {
            throw UsageError{args.command + " does not take " + option};
        }
    }
    for (const std::string& flag : args.flags) {
        if (!allowed.count(flag)) throw UsageError{args.command + " does not take " + flag};
    }
}
