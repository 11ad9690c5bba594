// The save button: the seventeen tests over what the controls hold; the first
// that fails shows its message and nothing changes.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "db/form/card_form_checks.h"
#include "editor/card_form/card_controls.h"
#include "editor/card_form/device_settings_form.h"
#include "editor/shared/prompts.h"
#include "editor/main_window/tform1.h"
#include "editor/main_window/tform1_controls.h"
#include "ui_device_settings_form.h"
#include "ui_tform1.h"

namespace {

// A tested box is named by its hint; it is on unless switched off itself,
// whatever the page or group around it says.
FormBox Box(const QLineEdit* box) {
    return {box->text().toStdString(), box->toolTip().toStdString(), !box->testAttribute(Qt::WA_ForceDisabled)};
}

template <class Boxes>
std::vector<FormBox> Read(const Boxes& boxes) {
    std::vector<FormBox> values;
    values.reserve(std::size(boxes));
    for (const QLineEdit* box : boxes) values.push_back(Box(box));
    return values;
}

}  // namespace

void TForm1::BitBtn2Click() {
    const QString message = ValidationMessage();
    if (!message.isEmpty()) {
        prompts_.message(QStringLiteral("Внимание!"), message);
        return;
    }
    SaveEditedCard();
}

// The form's values: every field of the control table, the MAC and the code,
// which the display shows its own way, and the lists and ticks.
CardFormValues TForm1::FormValues() {
    Ui::DeviceSettingsForm& d = dev();
    CardFormValues f;
    // Under the central widget only: the read-back window has boxes of the same names.
    for (std::string_view field : BoxedFields()) f.fields.emplace(field, Read(FieldBoxes(centralWidget(), field)));
    f.fields.emplace("Mac", Read(c_->Mac));
    f.fields.emplace("KodUoo", Read(std::array{d.CodeUoo}));
    for (std::size_t i = 0; i < f.Cord.size(); ++i) f.Cord[i] = c_->Cord[i]->currentIndex();
    f.Version = d.VersionCombo->currentIndex();
    f.UseSim1 = d.UseSim1->isChecked();
    f.UseSim2 = d.UseSim2->isChecked();
    f.balEnable = d.balEnable->isChecked();
    f.UseEthPriority = d.UseEthPriority->isChecked();
    f.UseGsmPriority = d.UseGsmPriority->isChecked();
    return f;
}

QString TForm1::ValidationMessage() {
    return QString::fromStdString(CardFormProblem(FormValues(), db_->cards, selectedSlot_));
}
