// Started by bench_editor: opens the main window on the database of the
// current directory, shows it with the list painted, reports and ends.
#include <QApplication>
#include <cstdio>

#include "editor/shared/qt_prompts.h"
#include "editor/main_window/tform1.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QtPrompts prompts;
    TForm1 form(prompts);
    form.show();
    form.repaint();
    QCoreApplication::processEvents();
    std::printf("shown\n");
    std::fflush(stdout);
    return 0;
}
