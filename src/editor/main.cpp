#include "editor/editor_application.h"
#include "editor/qt_prompts.h"
#include "editor/start_up.h"

int main(int argc, char** argv) {
    EditorApplication app(argc, argv);
    QtPrompts prompts;
    app.setPrompts(&prompts);
    std::unique_ptr<TForm1> form = StartWindows(prompts);
    if (!form) return 1;
    prompts.setParentWidget(form.get());
    form->show();
    return app.exec();
}
