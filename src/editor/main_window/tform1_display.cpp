// Card to controls: ShowCard and the list row of the selected slot.
#include "editor/card_form/card_controls.h"
#include "editor/main_window/card_list_model.h"
#include "editor/card_form/device_settings_form.h"
#include "editor/card_form/gsm_address.h"
#include "editor/card_form/shown_text.h"
#include "editor/main_window/tform1.h"
#include "editor/main_window/tform1_controls.h"
#include "ui_device_settings_form.h"
#include "ui_tform1.h"

namespace {

// Texts, octets, GSM addresses and numbers: every field the control table maps to edit boxes.
void ShowFieldBoxes(QWidget* root, const SettingsEntry_v20& card) {
    for (const TextControl& t : kTextControls) ShowText(FindBox(root, t.box), FieldShownText(card, t.field));
    for (const QuadControl& c : kOctetControls) {
        const std::span<const std::uint8_t> bytes = FieldBytes(card, ControlField(c.field));
        for (int i = 0; i < 4; ++i) ShowText(FindBox(root, c.prefix, i + 1), QString::number(bytes[i]));
    }
    for (const QuadControl& c : kGsmAddressControls) {
        const std::array<QString, 4> parts = SplitGsmAddress(FieldShownText(card, c.field));
        for (int i = 0; i < 4; ++i) ShowText(FindBox(root, c.prefix, i + 1), parts[i]);
    }
    for (const NumberControl& n : kNumberControls) ShowText(FindBox(root, n.box), NumberShown(card, n));
}

}  // namespace

void TForm1::ShowCard(SettingsEntry_v20& card) {
    Ui::DeviceSettingsForm& d = dev();

    // 1. An empty slot shows the template card as a generation-2 card without option bits.
    SettingsEntry_v20 copy = db_->templ;
    copy.Version = 2;
    copy.Flags = 0;
    const bool slotInUse = IsSlotInUse(card);
    SettingsEntry_v20& shown = slotInUse ? card : copy;

    // 2, 3, 7, 10 to 13, 16, 18, 19: no box has a change handler, so their order is free.
    // Under the central widget only: the read-back window is a child too and has boxes of the same names.
    QWidget* root = centralWidget();
    ShowFieldBoxes(root, shown);
    // 4, 5. Every device's MAC address starts with a zero byte.
    shown.Mac[0] = 0;
    for (int i = 0; i < 6; ++i) ShowText(c_->Mac[i], slotInUse ? HexText(shown.Mac[i], 2) : QString());
    // 6. Under the list's rule for a card in use, so a card edited at exactly 0.001 shows the code its row shows.
    ShowText(d.CodeUoo, IsSlotInUse(shown) ? QString::number(shown.KodUoo) : QString());
    // 8.
    for (const FlagControl& f : kFlagControls) root->findChild<QCheckBox*>(f.box)->setChecked(shown.Flags & f.bit);
    // 9.
    for (int i = 0; i < 6; ++i) c_->Cord[i]->setCurrentIndex(shown.Cord[i]);
    // 10. A new card starts without PINs.
    if (!slotInUse) {
        d.Pin1Edit->clear();
        d.Pin2Edit->clear();
    }
    // 14. Each output page holds the selector numbered after it.
    QTabWidget* outputs = d.PageControl2;
    for (int page = 0; page < outputs->count(); ++page) {
        auto* relay = outputs->widget(page)->findChild<QComboBox*>(QStringLiteral("RelayComboBox%1").arg(page + 1));
        if (relay && page < 2) relay->setCurrentIndex(shown.Relay[page]);
    }
    if (outputs->isVisibleTo(this)) {
        const int active = outputs->currentIndex();
        if (auto* relay =
                outputs->currentWidget()->findChild<QComboBox*>(QStringLiteral("RelayComboBox%1").arg(active + 1)))
            RelayComboBox1Change(relay);
    }
    // 15.
    d.UseSim1->setChecked(false);
    d.UseSim2->setChecked(false);
    if (shown.UseSim == 1 || shown.UseSim == 3) d.UseSim1->setChecked(true);
    if (shown.UseSim == 2 || shown.UseSim == 3) d.UseSim2->setChecked(true);
    UseSim1Click();
    UseSim2Click();
    // 17.
    d.balEnable->setChecked(shown.BalEnable != 0);
    if (!d.balEnable->isChecked()) {
        d.balPhoneSim1->clear();
        d.balPhoneSim2->clear();
    }
    balEnableClick();
    // 18.
    UseEthPriorityClick();
    UseGsmPriorityClick();
    // 20.
    d.zumProfCombo->setCurrentIndex(shown.ZumProf);
    // 21. The window as sender: a card with two control loops keeps both.
    Cord1Change(this);
    // 22. Cards without a generation keep the selector where it was.
    if (shown.Version == 1) d.VersionCombo->setCurrentIndex(0);
    if (shown.Version == 2) d.VersionCombo->setCurrentIndex(1);
    VersionComboChange();
    // 23.
    RefreshCurrentRow();
    UpdatePrintButton();
}

void TForm1::RefreshCurrentRow() {
    const SettingsEntry_v20& card = db_->cards[selectedSlot_];
    model_->RefreshRow(selectedSlot_);
    ShowText(ui_->ProgID1, ProgIdShown(card.ProgID));
    ShowText(ui_->ProgID2, ProgIdShown(card.PrevProgID));
    UpdateHistoryBtn();
}
