/*
 * Limits line edits to CP1251 text; the answer is never Intermediate, so input that does not fit
 * is refused at once.
 */
#include "editor/card_form/cp1251_validator.h"

#include <QLineEdit>
#include <QWidget>

#include "locale/cp1251_text.h"

QValidator::State Cp1251Validator::validate(QString& input, int&) const {
    return FitsCp1251(input) ? Acceptable : Invalid;
}

void InstallCp1251Validators(QWidget* root) {
    // `root` owns the validator, because setValidator takes no ownership.
    auto* validator = new Cp1251Validator(root);
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) edit->setValidator(validator);
}
