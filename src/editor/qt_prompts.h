/*
 * Declares the prompts answered by real Qt dialogs, all sharing one parent widget that can be set
 * or changed after construction.
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include "editor/prompts.h"

// Message boxes without icon and the platform's file dialogs.
class QtPrompts : public Prompts {
public:
    explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void setParentWidget(QWidget* parent) { parent_ = parent; }

    void message(const QString& caption, const QString& text) override;
    bool ask(const QString& caption, const QString& text) override;
    QString openFileName(const QString& title) override;
    QString saveFileName(const QString& title, const QString& proposed) override;

private:
    // Becomes null when the widget is destroyed, so later dialogs open without a parent.
    QPointer<QWidget> parent_;
};
