/*
 * Shows every prompt as a modal Qt dialog over parent_ and turns its result into a plain value.
 * Cancelling gives false or a null string, so callers need no Qt dialog codes. File names from
 * both file dialogs pass through ChosenName.
 */
#include "editor/shared/qt_prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {

// Runs the dialog and returns the first selected name, or a null string when it was cancelled or
// nothing was selected.
QString ChosenName(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

}  // namespace

void QtPrompts::message(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent_);
    box.exec();
}

bool QtPrompts::ask(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent_);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool QtPrompts::confirm(const QString& caption, const QString& text, const QString& accept, const QString& reject) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton, parent_);
    QPushButton* yes = box.addButton(accept, QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(reject, QMessageBox::RejectRole);
    box.setDefaultButton(no);
    // Closing the box or pressing Escape thus counts as `reject`.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

QString QtPrompts::openFileName(const QString& title, const QString& filter) {
    QFileDialog dialog(parent_, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts a name that does not exist, so the caller must handle a failed open.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!filter.isEmpty()) dialog.setNameFilter(filter);
    return ChosenName(dialog);
}

QString QtPrompts::saveFileName(const QString& title, const QString& proposed, const QString& filter) {
    QFileDialog dialog(parent_, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An existing file's name is returned without a question; asking before overwriting is left to
    // the caller.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!filter.isEmpty()) dialog.setNameFilter(filter);
    dialog.selectFile(proposed);
    return ChosenName(dialog);
}

bool QtPrompts::print(QPrinter& printer) {
    QPrintDialog dialog(&printer, parent_);
    return dialog.exec() == QDialog::Accepted;
}

QString QtPrompts::line(const QString& caption, const QString& label, const QString& proposed, bool secret) {
    bool accepted = false;
    const QString typed = QInputDialog::getText(parent_, caption, label,
                                                secret ? QLineEdit::Password : QLineEdit::Normal, proposed, &accepted);
    if (!accepted) return QString();
    // Null is reserved for cancelling, so an accepted empty line is returned as empty but not
    // null.
    return typed.isNull() ? QStringLiteral("") : typed;
}
