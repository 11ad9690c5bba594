#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device/serial_cable_driver.h"
#include "db/storage/data_folder.h"
#include "device/tracing_cable_driver.h"
#include "editor/app/display_check.h"
#include "editor/app/editor_application.h"
#include "editor/shared/qt_prompts.h"
#include "editor/app/start_up.h"
#include "editor/app/window_args.h"
#include "editor/app/window_keeper.h"
#include "locale/command_line.h"
#include "version.h"

namespace {

QStringList Arguments(int argc, char** argv) { return ArgumentsFromBytes(std::vector<std::string>(argv, argv + argc)); }

// Prints the help or the version when they are asked for; true when it did.
bool PrintedHelpOrVersion(const WindowArgs& args) {
    if (args.help)
        std::fputs(WindowUsage().c_str(), stdout);
    else if (args.version)
        std::puts("uoo9kt " UOO9KT_VERSION);
    return args.help || args.version;
}

// Moves into the folder the arguments name, if any; false (the operator told
// why) when it cannot be made or entered.
bool EnteredDataFolder(const WindowArgs& args, Prompts& prompts) {
    if (args.dataFolder.empty() && !args.userFolder) return true;
    return EnterDataFolderOrTell(args.userFolder ? UserDataFolder() : std::filesystem::path(args.dataFolder), prompts);
}

}  // namespace

int main(int argc, char** argv) {
    // Help and version need no display, so they are answered before the
    // application starts; other words are parsed once Qt took its own options
    // (-platform, -style, ...) out of argv.
    try {
        if (PrintedHelpOrVersion(ParseWindowArgs(Arguments(argc, argv)))) return 0;
    } catch (const WindowUsageError&) {
        // Perhaps one of Qt's own options: the parse below tells.
    }
    if (const auto noDisplay =
            MissingDisplayMessage(std::vector<std::string>(argv + 1, argv + argc),
                                  [](const char* name) -> const char* { return std::getenv(name); })) {
        std::fputs(noDisplay->c_str(), stderr);
        return 1;
    }
    std::optional<ReportDisplayFailureWhileStarting> displayFailure(std::in_place);
    EditorApplication app(argc, argv);
    displayFailure.reset();
    WindowArgs args;
    try {
        args = ParseWindowArgs(Arguments(argc, argv));
    } catch (const WindowUsageError& e) {
        std::fprintf(stderr, "uoo9kt: %s\nСправка: uoo9kt --help\n", e.text.c_str());
        return 2;
    }
    if (PrintedHelpOrVersion(args)) return 0;
    // The desktop finds the menu entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("uoo9kt"));
    // One trace follows every run of the session.
    std::shared_ptr<SerialTrace> trace;
    if (!args.tracePath.empty()) {
        try {
            trace = std::make_shared<SerialTrace>(args.tracePath);
        } catch (const std::runtime_error& e) {
            std::fprintf(stderr, "uoo9kt: %s\n", e.what());
            return 1;
        }
    }
    QtPrompts prompts;
    app.setPrompts(&prompts);
    if (!EnteredDataFolder(args, prompts)) return 1;
    const std::string port = args.portPath;
    WindowKeeper windows(
        prompts,
        [port, trace]() -> std::unique_ptr<CableDriver> {
            auto driver = std::make_unique<SerialCableDriver>(port);
            if (!trace) return driver;
            return std::make_unique<TracingCableDriver>(std::move(driver), trace);
        },
        [&prompts](QWidget* window) { prompts.setParentWidget(window); });
    if (!(args.server.empty() ? windows.OpenFile() : windows.Open(OpenServerSession(args.server, prompts)))) return 1;
    return app.exec();
}
