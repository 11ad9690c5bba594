/*
 * Parses the command line, builds the main window through StartWindows and runs the event loop;
 * unusable arguments exit with 2, no window with 1.
 */
#include <cstdio>

#include "device/serial_cable_driver.h"
#include "editor/editor_application.h"
#include "editor/qt_prompts.h"
#include "editor/start_up.h"
#include "editor/window_args.h"

int main(int argc, char** argv) {
    EditorApplication app(argc, argv);
    const std::optional<WindowArgs> args = ParseWindowArgs(QCoreApplication::arguments());
    if (!args) {
        std::fprintf(stderr, "%s\n", kWindowUsage);
        return 2;
    }
    QtPrompts prompts;
    app.setPrompts(&prompts);
    std::unique_ptr<TForm1> form = StartWindows(prompts);
    if (!form) return 1;
    const std::string port = args->portPath;
    // Set before any event runs, so each run's driver opens this port.
    form->setDriverFactory([port] { return std::make_unique<SerialCableDriver>(port); });
    prompts.setParentWidget(form.get());
    form->show();
    return app.exec();
}
