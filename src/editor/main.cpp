#include <exception>
#include <memory>

#include "editor/editor_application.h"
#include "editor/qt_prompts.h"
#include "editor/tform1.h"
#include "editor/tform2.h"

int main(int argc, char** argv) {
    EditorApplication app(argc, argv);
    QtPrompts prompts;
    app.setPrompts(&prompts);

    std::unique_ptr<TForm1> form1;
    try {
        form1 = std::make_unique<TForm1>(prompts);
        prompts.setParentWidget(form1.get());
        new TForm2(form1.get());
    } catch (const std::exception& e) {
        prompts.message(QString::fromUtf8(kErrorReportCaption), QString::fromUtf8(e.what()));
        return 1;
    }
    form1->show();
    return app.exec();
}
