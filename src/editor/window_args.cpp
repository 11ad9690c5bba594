/*
 * Walks the words after the program name: `--port` needs a non-empty word after it and counts
 * once, and an unmatched word ends parsing.
 */
#include "editor/window_args.h"

std::optional<WindowArgs> ParseWindowArgs(const QStringList& arguments) {
    WindowArgs args;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--port") && i + 1 < arguments.size() && !arguments[i + 1].isEmpty() &&
            args.portPath.empty()) {
            args.portPath = arguments[++i].toStdString();
            continue;
        }
        return std::nullopt;
    }
    return args;
}
