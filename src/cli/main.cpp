// uoo9kt-cli: the card database and the device from scripts and the
// production line.
#include <iostream>
#include <string>
#include <vector>

#include "cli_args.h"
#include "cli_commands.h"
#include "cli_database.h"
#include "cli_usage.h"
#include "db/platform/system_error_text.h"
#include "version.h"

// Turns each outcome into an exit status: the command's own result, 0 for help and version, 2 for
// a usage error, 1 for a reported failure.
int main(int argc, char** argv) {
    try {
        const CliArgs args = ParseCliArgs(std::vector<std::string>(argv + 1, argv + argc));
        const CliCommand* command = FindCliCommand(args.command);
        // Help wins over the version and the run; without a known command it prints the general
        // usage.
        if (args.Flag("--help")) {
            std::cout << (command ? CliCommandHelp(*command) : CliUsage());
            return 0;
        }
        if (args.Flag("--version")) {
            std::cout << "uoo9kt-cli " UOO9KT_VERSION "\n";
            return 0;
        }
        return command->run(args);
    } catch (const UsageError& e) {
        std::cerr << "uoo9kt-cli: " << e.text << '\n';
        // An error that names "line" adds that command's usage line and points to "line --help";
        // one without a known command points to the general help.
        const CliCommand* command = FindCliCommand(e.command);
        if (command) std::cerr << CliCommandUsageLine(*command);
        std::cerr << "Справка: uoo9kt-cli " << (command ? e.command + " " : std::string()) << "--help\n";
        return 2;
    } catch (const CommandFailure& e) {
        if (!e.text.empty()) std::cerr << e.text << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << ErrorTextOf(e) << '\n';
        return 1;
    }
}
