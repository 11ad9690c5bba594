#pragma once

#include <QApplication>

class Prompts;

// Reports an error that escapes an event handler and lets the program go on,
// as the desktop toolkit's default error report does. Loads Qt's Russian
// catalogue, "qtbase_ru" (Debian package qt6-translations-l10n).
class EditorApplication : public QApplication {
public:
    EditorApplication(int& argc, char** argv);
    void setPrompts(Prompts* prompts) { prompts_ = prompts; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    Prompts* prompts_ = nullptr;
};

inline constexpr const char* kErrorReportCaption = "Ошибка";
