// Card to controls: ShowCard and the list row of the selected slot.
#include "editor/card_list_model.h"
#include "editor/device_settings_form.h"
#include "editor/gsm_address.h"
#include "editor/shown_text.h"
#include "editor/tform1.h"
#include "editor/tform1_controls.h"
#include "locale/cp1251_text.h"
#include "ui_device_settings_form.h"
#include "ui_tform1.h"

namespace {

// N is deduced from the card field, so CardText gets the array with its size and callers need not
// pass a length.
template <std::size_t N>
void SetText(QLineEdit* edit, const char (&field)[N]) {
    ShowText(edit, FromCp1251(CardText(field)));
}

void SetOctets(const OctetBoxes& boxes, const std::uint8_t (&bytes)[4]) {
    for (int i = 0; i < 4; ++i) ShowText(boxes[i], QString::number(bytes[i]));
}

template <std::size_t N>
void SetGsmAddress(const OctetBoxes& boxes, const char (&field)[N]) {
    const std::array<QString, 4> parts = SplitGsmAddress(FromCp1251(CardText(field)));
    for (int i = 0; i < 4; ++i) ShowText(boxes[i], parts[i]);
}

}  // namespace

// Fills the controls from one card. The order matters: the click handlers called along the way
// read check boxes that must be set by then, and some steps clear what an earlier one filled. The
// card is not const because its first MAC byte is set to zero in place.
void TForm1::ShowCard(SettingsEntry_v20& card) {
    Ui::DeviceSettingsForm& d = dev();
    Ui::TForm1& u = *ui_;

    // 1. An empty slot shows the template card as a generation-2 card without option bits.
    SettingsEntry_v20 copy = db_->templ;
    // Changes the copy, so the template in the database keeps its own generation and flags.
    copy.Version = 2;
    copy.Flags = 0;
    const bool slotInUse = IsSlotInUse(card);
    // A reference and not a second copy: for a slot in use, writes to shown reach the database
    // card; for an empty slot they end in the local copy.
    SettingsEntry_v20& shown = slotInUse ? card : copy;

    // 2.
    SetText(u.Edit1, shown.Object);
    SetText(u.NCardEdit, shown.NCard);
    SetText(u.FIOEdit, shown.Address);
    SetText(u.RemarkEdit, shown.Remark);
    // 3.
    SetOctets(c_->GateIP1, shown.GateIP1);
    SetOctets(c_->GateIP2, shown.GateIP2);
    SetOctets(c_->Mask, shown.Mask);
    SetOctets(c_->IPLoc, shown.IPLoc);
    SetOctets(c_->IPRem1, shown.IPRem1);
    SetOctets(c_->IPRem2, shown.IPRem2);
    // 4, 5. Every device's MAC address starts with a zero byte.
    shown.Mac[0] = 0;
    // An empty slot gets blank MAC boxes, so the template's address is not offered for another
    // device.
    for (int i = 0; i < 6; ++i) ShowText(c_->Mac[i], slotInUse ? HexText(shown.Mac[i], 2) : QString());
    // 6. Under the list's rule for a card in use, so a card edited at exactly 0.001 shows the code its row shows.
    ShowText(d.CodeUoo, IsSlotInUse(shown) ? QString::number(shown.KodUoo) : QString());
    // 7.
    ShowText(d.PortLoc, QString::number(GetPort(shown.PortLoc)));
    ShowText(d.PortRem1, QString::number(GetPort(shown.PortRem1)));
    ShowText(d.PortRem2, QString::number(GetPort(shown.PortRem2)));
    // 8.
    d.IndicZU->setChecked(shown.Flags & kFlagIndicatorOff);
    // The bit means "off", as for the indicator above, so a ticked box stands for a function
    // switched off.
    d.BatteryControl->setChecked(shown.Flags & kFlagBatteryControlOff);
    d.UseEthPriority->setChecked(shown.Flags & kFlagEthPriority);
    d.UseGsmPriority->setChecked(shown.Flags & kFlagGsmPriority);
    // 9.
    for (int i = 0; i < 6; ++i) c_->Cord[i]->setCurrentIndex(shown.Cord[i]);
    // 10.
    SetText(d.Pin1Edit, shown.Pin1);
    SetText(d.Pin2Edit, shown.Pin2);
    // The template's PINs were just filled in above; for an empty slot they are taken out again,
    // so this must stay after the two SetText calls.
    if (!slotInUse) {
        d.Pin1Edit->clear();
        d.Pin2Edit->clear();
    }
    // 11.
    SetGsmAddress(c_->Ip1Gsm, shown.Ip1Gsm);
    SetGsmAddress(c_->Ip2Gsm, shown.Ip2Gsm);
    // 12.
    SetText(d.Port1GsmEdit, shown.Port1Gsm);
    SetText(d.Port2GsmEdit, shown.Port2Gsm);
    SetText(d.APN1Edit, shown.APN1);
    SetText(d.APN2Edit, shown.APN2);
    SetText(d.LoginGsm1Edit, shown.LoginGsm1);
    SetText(d.LoginGsm2Edit, shown.LoginGsm2);
    SetText(d.PassGsm1Edit, shown.PassGsm1);
    SetText(d.PassGsm2Edit, shown.PassGsm2);
    SetText(d.PUK1_Edit, shown.PUK1);
    SetText(d.PUK2_Edit, shown.PUK2);
    SetText(d.SIM_ID1_Edit, shown.SIM1_ID);
    SetText(d.SIM_ID2_Edit, shown.SIM2_ID);
    SetText(d.Number1_Edit, shown.Number1);
    SetText(d.Number2_Edit, shown.Number2);
    // 13.
    ShowText(d.RCControl, QString::number(shown.RCControl == 0 ? 120 : shown.RCControl));
    // 14. Each output page holds the selector numbered after it.
    QTabWidget* outputs = d.PageControl2;
    // The card stores two relay profiles, Relay[0] for RelayComboBox1 and Relay[1] for
    // RelayComboBox2. Selectors on further pages are left alone, which also keeps the index inside
    // the array.
    for (int page = 0; page < outputs->count(); ++page) {
        auto* relay = outputs->widget(page)->findChild<QComboBox*>(QStringLiteral("RelayComboBox%1").arg(page + 1));
        if (relay && page < 2) relay->setCurrentIndex(shown.Relay[page]);
    }
    // isVisibleTo asks whether the tabs would show once the window does, so the profile
    // description is also updated before the window first appears.
    if (outputs->isVisibleTo(this)) {
        const int active = outputs->currentIndex();
        if (auto* relay =
                outputs->currentWidget()->findChild<QComboBox*>(QStringLiteral("RelayComboBox%1").arg(active + 1)))
            RelayComboBox1Change(relay);
    }
    // 15.
    d.UseSim1->setChecked(false);
    d.UseSim2->setChecked(false);
    // UseSim counts as two bits: 1 is the first SIM, 2 the second, 3 both. Another value leaves
    // both boxes clear.
    if (shown.UseSim == 1 || shown.UseSim == 3) d.UseSim1->setChecked(true);
    if (shown.UseSim == 2 || shown.UseSim == 3) d.UseSim2->setChecked(true);
    // setChecked does not emit clicked, so the handlers are called by hand to bring the dependent
    // controls in line with the boxes.
    UseSim1Click();
    UseSim2Click();
    // 16.
    ShowText(d.balCritical, QString::number(shown.BalCritical == 0 ? 10 : shown.BalCritical));
    SetText(d.balCodeSim1, shown.BalCodeSim1);
    SetText(d.balCodeSim2, shown.BalCodeSim2);
    SetText(d.balPhoneSim1, shown.BalPhoneSim1);
    SetText(d.balPhoneSim2, shown.BalPhoneSim2);
    // 17.
    d.balEnable->setChecked(shown.BalEnable != 0);
    // With the balance check off the phone boxes are emptied, although step 16 has just filled
    // them. A later save of these controls therefore stores blank phone numbers.
    if (!d.balEnable->isChecked()) {
        d.balPhoneSim1->clear();
        d.balPhoneSim2->clear();
    }
    balEnableClick();
    // 18.
    ShowText(d.timeEthEdit, QString::number(shown.TimeEth == 0 ? 60 : shown.TimeEth));
    ShowText(d.timeGsmEdit, QString::number(shown.TimeGsm == 0 ? 60 : shown.TimeGsm));
    UseEthPriorityClick();
    UseGsmPriorityClick();
    // 19.
    ShowText(d.timePassEdit, QString::number(shown.TimePass));
    // 20.
    d.zumProfCombo->setCurrentIndex(shown.ZumProf);
    // 21. The window as sender: a card with two control loops keeps both.
    Cord1Change(this);
    // 22. Cards without a generation keep the selector where it was.
    if (shown.Version == 1) d.VersionCombo->setCurrentIndex(0);
    // Generation 1 is index 0 and generation 2 is index 1; BuildCardFromControls turns the index
    // back the same way.
    if (shown.Version == 2) d.VersionCombo->setCurrentIndex(1);
    VersionComboChange();
    // 23.
    RefreshCurrentRow();
}

// Reads the selected slot itself and not the card on show, so an empty slot displays its own
// programming IDs and not the template's. The IDs appear as hex with four digits, the form in
// which BuildCardFromControls reads ProgID1 back.
void TForm1::RefreshCurrentRow() {
    const SettingsEntry_v20& card = db_->cards[selectedSlot_];
    model_->RefreshRow(selectedSlot_);
    ShowText(ui_->ProgID1, HexText(card.ProgID, 4));
    ShowText(ui_->ProgID2, HexText(card.PrevProgID, 4));
}
