// uoo9kt-cli: the card database and the device from scripts and the
// production line.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli_args.h"
#include "cli_database.h"
#include "db_commands.h"
#include "device_commands.h"

namespace {

struct CommandEntry {
    const char* name;
    int (*run)(const CliArgs&);
};

const CommandEntry kCommands[] = {
    {"list", RunList},     {"show", RunShow},     {"csv", RunCsv},
    {"export", RunExport}, {"import", RunImport}, {"merge", RunMerge},
    {"program", RunProgram}, {"read", RunRead},
};

const char* const kUsage =
    "usage: uoo9kt-cli [--db FILE] COMMAND [ARGS]\n"
    "  list                     cards in use: slot, code, card number, object, dates\n"
    "  show CODE [--json]       the card with that device code\n"
    "  csv OUT                  CSV list of the cards in use\n"
    "  export OUT               a copy of the database\n"
    "  import FILE              replace the database by FILE (backup DB_BACKUP.BAK)\n"
    "  merge FILE               merge FILE by device code (backup DB_BACKUP.BAK)\n"
    "  program CODE [--port PATH] write that card into the device, print the new ID\n"
    "  read [--port PATH] [--out FILE] [--json] the settings block the device holds\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    try {
        CliArgs args = ParseCliArgs(words);
        for (const CommandEntry& command : kCommands) {
            if (args.command == command.name) return command.run(args);
        }
        throw UsageError{"unknown command " + args.command};
    } catch (const UsageError& e) {
        std::cerr << "uoo9kt-cli: " << e.text << '\n' << kUsage;
        return 2;
    } catch (const CommandFailure& e) {
        if (!e.text.empty()) std::cerr << e.text << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
