// Before cards are brought from a file: which card the new ones start from.
// The database's template card (what an empty row of the list shows), the
// card selected in the list, or the card with a code the operator types, as
// uoo9kt-cli apply --template CODE takes it.
#pragma once

#include <QDialog>

#include "db/bulk/new_card_model.h"

class Prompts;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class NewCardModelDialog : public QDialog {
    Q_OBJECT
public:
    // `selectedSlot` is the list's selected slot (-1 for none); a slot without
    // a card offers nothing to choose.
    NewCardModelDialog(const CardTables& db, int selectedSlot, Prompts& prompts, QWidget* parent = nullptr);

    // What the operator chose, once the dialog is accepted.
    const NewCardModel& Model() const { return model_; }
    // How the preview names it: "шаблон БД", "карточка 100 (N100)".
    QString ModelText() const { return modelText_; }

private:
    void ChooseAndAccept();
    void UpdateButton();

    const CardTables& db_;
    int selectedSlot_;
    Prompts& prompts_;
    NewCardModel model_;
    QString modelText_;
    QRadioButton* templateChoice_ = nullptr;
    QRadioButton* selectedChoice_ = nullptr;
    QRadioButton* codeChoice_ = nullptr;
    QLineEdit* codeEdit_ = nullptr;
    QPushButton* chooseFile_ = nullptr;
};
