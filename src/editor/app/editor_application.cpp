/*
 * Installs Qt's Russian texts at construction and turns an exception leaving an event handler into
 * a message, so the event loop goes on.
 */
#include "editor/app/editor_application.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <exception>

#include "db/platform/system_error_text.h"
#include "editor/shared/prompts.h"

EditorApplication::EditorApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt's own buttons and file dialogs speak Russian whatever the system locale is.
    auto* qtTexts = new QTranslator(this);
    if (qtTexts->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
}

bool EditorApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (prompts_) prompts_->message(QString::fromUtf8(kErrorReportCaption), QString::fromStdString(ErrorTextOf(e)));
    }
    // The event counts as unhandled; until setPrompts has supplied the prompts, the error passes
    // without a message.
    return false;
}
