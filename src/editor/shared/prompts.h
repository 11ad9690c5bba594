// Every message box, question and file dialog of the program goes through
// this seam, so tests can answer them without modal loops.
#pragma once

#include <QString>

class QPrinter;

class Prompts {
public:
    virtual ~Prompts() = default;
    // A modal message with one OK button.
    virtual void message(const QString& caption, const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool ask(const QString& caption, const QString& text) = 0;
    // A question with two buttons of its own, as "Записать" / "Отмена"; the
    // second is the default and Escape's. True for the first.
    virtual bool confirm(const QString& caption, const QString& text, const QString& accept, const QString& reject) = 0;
    // Empty when the operator cancels. `filter` lists the file types offered,
    // as "Карточки (*.csv *.json);;Все файлы (*)"; empty offers every file.
    virtual QString openFileName(const QString& title, const QString& filter = QString()) = 0;
    // `filter` as for openFileName.
    virtual QString saveFileName(const QString& title, const QString& proposed, const QString& filter = QString()) = 0;
    // The system's print dialog over `printer`; true when the operator prints.
    virtual bool print(QPrinter& printer) = 0;
    // One line the operator types, starting as `proposed`; a null string
    // when the operator cancels. A `secret` line is never shown as typed.
    virtual QString line(const QString& caption, const QString& label, const QString& proposed, bool secret) = 0;
};
