/*
 * Explains a missing display in two stages. MissingDisplayMessage looks only at the arguments and
 * the environment, and can be asked before Qt starts. For failures that show only while Qt starts,
 * the guard object swaps in ReportFatal as the message handler and puts the old one back when
 * destroyed.
 */
#include "editor/app/display_check.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr const char* kUseTheCli = "Без дисплея с базой и прибором работает uoo9kt-cli: uoo9kt-cli --help\n";

// A variable set to an empty string counts as unset.
bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

bool NamesPlatform(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        const std::string_view w(word);
        if (w == "-platform" || w == "--platform" || w.starts_with("-platform=") || w.starts_with("--platform="))
            return true;
    }
    return false;
}

// Qt's message handler is a plain function: the one it replaced waits here
// for the messages that are not ours.
QtMessageHandler previousHandler = nullptr;

void ReportFatal(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Everything but a fatal message is passed on, so ordinary warnings keep their usual route.
    if (type != QtFatalMsg) {
        if (previousHandler != nullptr) previousHandler(type, context, text);
        return;
    }
    const char* display = std::getenv("DISPLAY");
    // X11's name is preferred; with neither variable set, the message leaves out the quoted name.
    if (!IsSet(display)) display = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "uoo9kt: окно не открылось: не удалось подключиться к дисплею%s%s%s.\n%s",
                 IsSet(display) ? " «" : "", IsSet(display) ? display : "", IsSet(display) ? "»" : "", kUseTheCli);
    std::fflush(stderr);
    // Leaves at once, before Qt can abort, and runs no destructors or exit handlers; hence the
    // flush above.
    std::_Exit(1);
}

}  // namespace

std::optional<std::string> MissingDisplayMessage(const std::vector<std::string>& words,
                                                 const char* (*environment)(const char*)) {
    if (NamesPlatform(words) || IsSet(environment("QT_QPA_PLATFORM"))) return std::nullopt;
    if (IsSet(environment("DISPLAY")) || IsSet(environment("WAYLAND_DISPLAY"))) return std::nullopt;
    return std::string("uoo9kt: дисплей не найден (не заданы DISPLAY и WAYLAND_DISPLAY), окну негде открыться.\n") +
           kUseTheCli;
}

ReportDisplayFailureWhileStarting::ReportDisplayFailureWhileStarting() {
    // Only one guard may live at a time: a second would save ReportFatal as the previous handler,
    // which would then call itself.
    previousHandler = qInstallMessageHandler(ReportFatal);
}

ReportDisplayFailureWhileStarting::~ReportDisplayFailureWhileStarting() {
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}
