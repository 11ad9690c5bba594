/*
 * Asks which card new cards should start from and keeps the answer as a model and its display
 * name. The constructor offers only choices that fit the database and the selected slot;
 * ChooseAndAccept resolves the checked one and closes the dialog only when a card or the template
 * was found. The file button picks no file itself, it just accepts. The tables are held by
 * reference and must outlive the dialog.
 */
#include "editor/bulk/new_card_model_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "db/card/card_lookup.h"
#include "editor/bulk/apply_preview_window.h"
#include "editor/shared/program_icon.h"
#include "editor/shared/prompts.h"
#include "locale/cp1251_text.h"

namespace {

// The number is added in brackets only when the card has one; without it, code 100 gives just
// "карточка 100".
QString CardName(const SettingsEntry_v20& card) {
    const QString number = FromCp1251(CardText(card.NCard));
    return QStringLiteral("карточка %1").arg(card.KodUoo) + (number.isEmpty() ? QString() : " (" + number + ")");
}

}  // namespace

NewCardModelDialog::NewCardModelDialog(const CardTables& db, int selectedSlot, Prompts& prompts, QWidget* parent)
    : QDialog(parent), db_(db), selectedSlot_(selectedSlot), prompts_(prompts) {
    setObjectName(QStringLiteral("NewCardModelDialog"));
    setWindowTitle(QString::fromUtf8(kApplyPreviewCaption));
    setWindowIcon(ProgramIcon());

    auto* intro =
        new QLabel(QStringLiteral(
                       "Новые карточки (коды, которых нет в БД) получат настройки образца: сеть, GSM, SIM в работе, "
                       "проверку баланса, версию УО и режимы работы. Код, PIN, MAC, тексты, даты и ID образца не "
                       "переносятся."),
                   this);
    intro->setWordWrap(true);

    // An empty template stays selectable, since the file's columns may supply the network; its
    // label says so.
    const bool templateEmpty = Lacks(db.templ, TemplateGap::Network);
    templateChoice_ =
        new QRadioButton(templateEmpty ? QStringLiteral("Шаблон БД — пуст: сеть должны дать столбцы файла")
                                       : QStringLiteral("Шаблон БД (как в пустой строке списка)"),
                         this);
    templateChoice_->setObjectName(QStringLiteral("TemplateChoice"));

    // The sign is tested first, so -1 for no selection never indexes the card array.
    const bool selectedInUse = selectedSlot >= 0 && IsSlotInUse(db.cards[selectedSlot]);
    selectedChoice_ =
        new QRadioButton(selectedInUse ? QStringLiteral("Выбранная в списке: ") + CardName(db.cards[selectedSlot])
                                       : QStringLiteral("Выбранная в списке (в выбранной строке нет карточки)"),
                         this);
    selectedChoice_->setObjectName(QStringLiteral("SelectedChoice"));
    selectedChoice_->setEnabled(selectedInUse);

    codeChoice_ = new QRadioButton(QStringLiteral("Карточка с кодом УО:"), this);
    codeChoice_->setObjectName(QStringLiteral("CodeChoice"));
    codeEdit_ = new QLineEdit(this);
    codeEdit_->setObjectName(QStringLiteral("ModelCodeEdit"));
    // Ten digits cover the largest 32-bit code, 4294967295, but also let larger numbers through,
    // such as 9999999999; ChooseAndAccept deals with those.
    codeEdit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,10}")), this));
    codeEdit_->setMaximumWidth(120);
    // Typing a code also selects its radio button. UpdateButton is called directly because toggled
    // fires only when the choice changes, not on further typing once it is selected.
    connect(codeEdit_, &QLineEdit::textEdited, this, [this] {
        codeChoice_->setChecked(true);
        UpdateButton();
    });

    (templateEmpty && selectedInUse ? selectedChoice_ : templateChoice_)->setChecked(true);
    // The radio buttons share one parent, which makes them exclusive. They are connected after the
    // first choice is set, so the constructor ends with its own UpdateButton call.
    for (QRadioButton* choice : {templateChoice_, selectedChoice_, codeChoice_})
        connect(choice, &QRadioButton::toggled, this, &NewCardModelDialog::UpdateButton);

    chooseFile_ = new QPushButton(QStringLiteral("Выбрать файл..."), this);
    chooseFile_->setObjectName(QStringLiteral("ChooseFileButton"));
    chooseFile_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(chooseFile_, &QPushButton::clicked, this, &NewCardModelDialog::ChooseAndAccept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* code = new QHBoxLayout;
    code->addWidget(codeChoice_);
    code->addWidget(codeEdit_);
    code->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(chooseFile_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addSpacing(6);
    layout->addWidget(new QLabel(QStringLiteral("Образец для новых карточек:"), this));
    layout->addWidget(templateChoice_);
    layout->addWidget(selectedChoice_);
    layout->addLayout(code);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(560, sizeHint().height());
    UpdateButton();
}

void NewCardModelDialog::UpdateButton() {
    // Only the choice by code can be incomplete; the other two need no further input.
    chooseFile_->setEnabled(!codeChoice_->isChecked() || !codeEdit_->text().isEmpty());
}

void NewCardModelDialog::ChooseAndAccept() {
    if (templateChoice_->isChecked()) {
        model_ = TemplateModel(db_.templ);
        modelText_ = QStringLiteral("шаблон БД");
    } else {
        const SettingsEntry_v20* card = nullptr;
        if (selectedChoice_->isChecked()) {
            // The index is valid here: this choice is enabled, or checked at the start, only for a
            // slot that holds a card.
            card = &db_.cards[selectedSlot_];
        } else {
            bool ok = false;
            const std::uint32_t code = codeEdit_->text().toUInt(&ok);
            // A number too large for 32 bits fails the conversion and is treated like a code no
            // card has.
            card = ok ? FindCardInUse(db_.cards, code) : nullptr;
            if (card == nullptr) {
                prompts_.message(QString::fromUtf8(kApplyPreviewCaption),
                                 QStringLiteral("Карточки с кодом УО %1 нет в базе.").arg(codeEdit_->text()));
                codeEdit_->setFocus();
                // The dialog stays open with the typed code, and the model is left untouched.
                return;
            }
        }
        // The model and its name are set together, before accept, so the caller reads a matching
        // pair.
        model_ = ModelOfCard(*card);
        modelText_ = CardName(*card);
    }
    accept();
}
