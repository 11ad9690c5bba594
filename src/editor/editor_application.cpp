/*
 * Catches standard exceptions that escape event handling and shows their text through prompts_
 * when it is set, so the event loop carries on; the event then counts as unhandled.
 */
#include "editor/editor_application.h"

#include <exception>

#include "editor/prompts.h"

EditorApplication::EditorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool EditorApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (prompts_) prompts_->message(QString::fromUtf8(kErrorReportCaption), QString::fromUtf8(e.what()));
    }
    return false;
}
