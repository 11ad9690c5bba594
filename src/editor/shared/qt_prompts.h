#pragma once

#include <QPointer>
#include <QWidget>

#include "editor/shared/prompts.h"

// Message boxes without icon, the platform's file dialogs and its print dialog. The save dialog
// replaces an existing file without asking; the open dialog takes a typed
// name that does not exist (the load then falls back to the legacy database file).
class QtPrompts : public Prompts {
public:
    explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void setParentWidget(QWidget* parent) { parent_ = parent; }

    void message(const QString& caption, const QString& text) override;
    bool ask(const QString& caption, const QString& text) override;
    bool confirm(const QString& caption, const QString& text, const QString& accept, const QString& reject) override;
    QString openFileName(const QString& title, const QString& filter = QString()) override;
    QString saveFileName(const QString& title, const QString& proposed, const QString& filter = QString()) override;
    bool print(QPrinter& printer) override;
    QString line(const QString& caption, const QString& label, const QString& proposed, bool secret) override;

private:
    QPointer<QWidget> parent_;
};
