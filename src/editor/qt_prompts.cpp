/*
 * Runs each prompt as a modal Qt dialog over parent_ and returns the operator's answer to the
 * caller.
 */
#include "editor/qt_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

void QtPrompts::message(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent_);
    box.exec();
}

bool QtPrompts::ask(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent_);
    // Enter answers No unless the operator moves to Yes; closing the box also counts as No.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString QtPrompts::openFileName(const QString& title) {
    return QFileDialog::getOpenFileName(parent_, title);
}

QString QtPrompts::saveFileName(const QString& title, const QString& proposed) {
    return QFileDialog::getSaveFileName(parent_, title, proposed);
}
