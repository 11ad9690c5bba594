// Answers the window's questions from a queue and records everything shown.
#pragma once

#include <QPrinter>
#include <QString>
#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

#include "editor/shared/prompts.h"

class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        QString caption;
        QString text;
    };

    void message(const QString& caption, const QString& text) override {
        messages.push_back({caption, text});
        if (onMessage) onMessage(messages.back());
    }
    bool ask(const QString& caption, const QString& text) override {
        questions.push_back({caption, text});
        if (answers.empty()) throw std::logic_error("unexpected question: " + text.toStdString());
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Answered from `answers` as ask is; the buttons are recorded.
    bool confirm(const QString& caption, const QString& text, const QString& accept, const QString& reject) override {
        confirmButtons.push_back({accept, reject});
        return ask(caption, text);
    }
    QString openFileName(const QString& title, const QString& filter = QString()) override {
        filters.push_back(filter);
        return fileName(title);
    }
    QString saveFileName(const QString& title, const QString& proposed, const QString& filter = QString()) override {
        proposedNames.push_back(proposed);
        saveFilters.push_back(filter);
        return fileName(title);
    }

    // The print dialog: "printed" into the next PDF file of `printFiles`, or
    // cancelled when there is none. The file it proposes is recorded.
    bool print(QPrinter& printer) override {
        printDialogs.push_back(printer.docName());
        printProposals.push_back(printer.outputFileName());
        if (printFiles.empty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printFiles.front());
        printFiles.pop_front();
        return true;
    }

    // Typed from `lines`; cancelled (a null string) when there is none.
    QString line(const QString& caption, const QString& label, const QString& proposed, bool secret) override {
        lineQuestions.push_back({caption, label});
        lineProposals.push_back(proposed);
        lineSecret.push_back(secret);
        if (lines.empty()) return QString();
        QString typed = lines.front();
        lines.pop_front();
        return typed;
    }

    std::deque<bool> answers;
    std::deque<QString> lines;
    std::vector<Shown> lineQuestions;
    std::vector<QString> lineProposals;
    std::vector<bool> lineSecret;
    std::deque<QString> printFiles;
    std::vector<QString> printDialogs;
    std::vector<QString> printProposals;  // its "print to file" name
    std::deque<QString> fileNames;
    std::vector<Shown> messages;
    std::vector<Shown> questions;
    std::vector<QString> dialogs;
    std::vector<QString> filters;  // of each open dialog
    std::vector<QString> saveFilters;
    std::vector<QString> proposedNames;
    std::vector<std::pair<QString, QString>> confirmButtons;  // accept, reject
    // Runs while a message is "open", as the operator reads it.
    std::function<void(const Shown&)> onMessage;

private:
    QString fileName(const QString& title) {
        dialogs.push_back(title);
        if (fileNames.empty()) return QString();
        QString name = fileNames.front();
        fileNames.pop_front();
        return name;
    }
};
