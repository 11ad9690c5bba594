// The save button: the seventeen tests over what the controls hold; the first
// that fails shows its message and nothing changes.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "db/card_form_checks.h"
#include "editor/device_settings_form.h"
#include "editor/prompts.h"
#include "editor/tform1.h"
#include "editor/tform1_controls.h"
#include "ui_device_settings_form.h"
#include "ui_tform1.h"

namespace {

// A tested box is named by its hint; it is on unless switched off itself,
// whatever the page or group around it says.
FormBox Box(const QLineEdit* box) {
    return {box->text().toStdString(), box->toolTip().toStdString(), !box->testAttribute(Qt::WA_ForceDisabled)};
}

FormOctets Boxes(const std::array<QLineEdit*, 4>& boxes) {
    return {Box(boxes[0]), Box(boxes[1]), Box(boxes[2]), Box(boxes[3])};
}

}  // namespace

// An empty message means that the tests passed. Otherwise the handler returns before
// SaveEditedCard, so the card stays unchanged and the window stays in edit mode for the
// correction.
void TForm1::BitBtn2Click() {
    const QString message = ValidationMessage();
    if (!message.isEmpty()) {
        prompts_.message(QStringLiteral("Внимание!"), message);
        return;
    }
    SaveEditedCard();
}

// Copies the controls into plain values and leaves the judging to CardFormProblem, which therefore
// needs no widgets. The order of the lines here has no influence on which message comes first. A
// new test needs its control copied here too.
QString TForm1::ValidationMessage() {
    Ui::DeviceSettingsForm& d = dev();
    CardFormValues f;
    f.NCard = Box(ui_->NCardEdit);
    f.CodeUoo = Box(d.CodeUoo);
    f.GateIP1 = Boxes(c_->GateIP1);
    f.GateIP2 = Boxes(c_->GateIP2);
    f.IPRem1 = Boxes(c_->IPRem1);
    f.IPRem2 = Boxes(c_->IPRem2);
    // The first MAC box is handed over like the others, although saving writes a zero for that
    // byte whatever the box holds.
    for (std::size_t i = 0; i < f.Mac.size(); ++i) f.Mac[i] = Box(c_->Mac[i]);
    f.PortLoc = Box(d.PortLoc);
    f.PortRem1 = Box(d.PortRem1);
    f.PortRem2 = Box(d.PortRem2);
    f.IPLoc = Boxes(c_->IPLoc);
    f.Mask = Boxes(c_->Mask);
    f.Pin1 = Box(d.Pin1Edit);
    f.Ip1Gsm = Boxes(c_->Ip1Gsm);
    f.Port1Gsm = Box(d.Port1GsmEdit);
    f.APN1 = Box(d.APN1Edit);
    f.Pin2 = Box(d.Pin2Edit);
    f.Ip2Gsm = Boxes(c_->Ip2Gsm);
    f.APN2 = Box(d.APN2Edit);
    f.Port2Gsm = Box(d.Port2GsmEdit);
    for (std::size_t i = 0; i < f.Cord.size(); ++i) f.Cord[i] = c_->Cord[i]->currentIndex();
    // This is the list index and not the card's generation number: 0 stands for generation 1, 1
    // for generation 2.
    f.Version = d.VersionCombo->currentIndex();
    f.UseSim1 = d.UseSim1->isChecked();
    f.UseSim2 = d.UseSim2->isChecked();
    f.balEnable = d.balEnable->isChecked();
    f.UseEthPriority = d.UseEthPriority->isChecked();
    f.UseGsmPriority = d.UseGsmPriority->isChecked();
    f.balCritical = Box(d.balCritical);
    f.RCControl = Box(d.RCControl);
    f.timeEth = Box(d.timeEthEdit);
    f.timeGsm = Box(d.timeGsmEdit);
    f.timePass = Box(d.timePassEdit);
    f.LoginGsm1 = Box(d.LoginGsm1Edit);
    f.PassGsm1 = Box(d.PassGsm1Edit);
    f.LoginGsm2 = Box(d.LoginGsm2Edit);
    f.PassGsm2 = Box(d.PassGsm2Edit);
    f.balPhoneSim1 = Box(d.balPhoneSim1);
    f.balPhoneSim2 = Box(d.balPhoneSim2);
    // The check gets all cards and the selected slot as well, not just the values on the form.
    return QString::fromStdString(CardFormProblem(f, db_->cards, selectedSlot_));
}
