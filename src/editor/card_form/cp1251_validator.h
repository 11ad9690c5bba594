#pragma once

#include <QValidator>

class QWidget;

// Refuses characters that have no Windows-1251 byte, so nothing the operator
// types is lost when the card is stored.
class Cp1251Validator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Puts one shared validator on every line edit below `root`.
void InstallCp1251Validators(QWidget* root);
