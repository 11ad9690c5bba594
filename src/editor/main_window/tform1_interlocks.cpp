// The rules that tie dependent controls to the controls that switch them.
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <random>

#include "db/form/card_form_checks.h"
#include "db/card/new_mac.h"
#include "editor/card_form/combo_texts.h"
#include "editor/card_form/device_settings_form.h"
#include "editor/card_form/shown_text.h"
#include "editor/main_window/tform1.h"
#include "editor/main_window/tform1_controls.h"
#include "ui_device_settings_form.h"

namespace {

// Keeps dependent controls in step with the checkbox, combo box or tab that governs them, and
// fills in a new MAC address on request. The rules read the controls' present state, so ShowCard
// can call most of these handlers directly once it has filled the form. Where a sender is passed,
// it tells which combo box was changed; Cord1Change applies its single-control-loop rule only when
// that sender is one of the loop selectors.
std::mt19937 ClockSeededGenerator() {
    return std::mt19937(
        static_cast<std::mt19937::result_type>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

}  // namespace

// Disabled fields keep their text, so switching the SIM off and on again loses nothing, unlike the
// phone boxes in balEnableClick.
void TForm1::UseSim1Click() {
    const bool on = dev().UseSim1->isChecked();
    for (QLineEdit* field : c_->SimFields[0]) field->setEnabled(on);
}

void TForm1::UseSim2Click() {
    const bool on = dev().UseSim2->isChecked();
    for (QLineEdit* field : c_->SimFields[1]) field->setEnabled(on);
}

void TForm1::balEnableClick() {
    Ui::DeviceSettingsForm& d = dev();
    const bool on = d.balEnable->isChecked();
    for (QLineEdit* field : c_->BalanceFields) field->setEnabled(on);
    // Unchecking wipes both phone numbers at once; checking the box again enables the fields but
    // does not bring the numbers back.
    if (!on) {
        d.balPhoneSim1->clear();
        d.balPhoneSim2->clear();
    }
}

void TForm1::UseEthPriorityClick() { dev().timeEthEdit->setEnabled(dev().UseEthPriority->isChecked()); }

void TForm1::UseGsmPriorityClick() { dev().timeGsmEdit->setEnabled(dev().UseGsmPriority->isChecked()); }

void TForm1::Cord1Change(QObject* sender) {
    Ui::DeviceSettingsForm& d = dev();
    const bool entrance = d.Cord1->currentIndex() == kEntranceLoopItem;
    d.timePassEdit->setEnabled(entrance);
    // Pass-through loops exist only behind an entrance loop.
    if (!entrance) {
        // Starts at 1 because the first loop is the one that decides. Items past kControlLoopItem
        // are the pass-through kinds and fall back to item 0.
        for (int i = 1; i < 6; ++i)
            if (c_->Cord[i]->currentIndex() > kControlLoopItem) c_->Cord[i]->setCurrentIndex(0);
    }
    // Only one control loop: the one just picked takes the role over.
    auto* changed = qobject_cast<QComboBox*>(sender);
    // The cast gives null for a sender that is no combo box, such as the window ShowCard passes,
    // so the entrance rules above still run but no control loop is reset.
    if (!changed || std::find(c_->Cord.begin(), c_->Cord.end(), changed) == c_->Cord.end()) return;
    if (changed->currentIndex() != kControlLoopItem) return;
    for (QComboBox* cord : c_->Cord)
        if (cord != changed && cord->currentIndex() == kControlLoopItem) cord->setCurrentIndex(0);
}

// Hiding does not reset anything: BuildCardFromControls stores the zumProfCombo index for either
// generation.
void TForm1::VersionComboChange() {
    Ui::DeviceSettingsForm& d = dev();
    const bool newer = d.VersionCombo->currentIndex() == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{d.Label56, d.timePassEdit, d.Label57, d.Label58, d.zumProfCombo})
        w->setVisible(newer);
}

void TForm1::RelayComboBox1Change(QObject* sender) {
    if (auto* relay = qobject_cast<QComboBox*>(sender))
        dev().Label40->setText(RelayProfileDescription(relay->currentIndex()));
}

void TForm1::PageControl2Change() {
    QTabWidget* outputs = dev().PageControl2;
    QWidget* page = outputs->currentWidget();
    if (!page) return;
    // Tab indexes count from 0 and selector names from 1, so tab 1 looks for RelayComboBox2. A
    // page without such a selector leaves the description as it was.
    if (auto* relay = page->findChild<QComboBox*>(QStringLiteral("RelayComboBox%1").arg(outputs->currentIndex() + 1)))
        RelayComboBox1Change(relay);
}

void TForm1::SpeedButton2Click() {
    std::mt19937 generator = ClockSeededGenerator();
    const std::array<std::uint8_t, 6> mac = NewMacAddress(generator);
    // Only the boxes change; the card takes the address at the next save, where byte 0 is set to
    // zero whatever its box holds.
    for (int i = 0; i < 6; ++i) c_->Mac[i]->setText(HexText(mac[i], 2));
}
