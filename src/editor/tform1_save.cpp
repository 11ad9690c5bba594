// Controls to card: the reverse of ShowCard, and the save that follows the
// validation.
#include "db/parse_number.h"
#include "editor/card_list_model.h"
#include "editor/device_settings_form.h"
#include "editor/tform1.h"
#include "editor/tform1_controls.h"
#include "locale/cp1251_text.h"
#include "ui_device_settings_form.h"
#include "ui_tform1.h"

namespace {

// N is deduced from the field, so SetCardText knows how much room there is.
template <std::size_t N>
void GetText(char (&field)[N], const QString& text) {
    SetCardText(field, ToCp1251(text));
}

// The fallback is taken when the text does not parse as a number. The range is not limited here,
// and callers narrow the result with a cast: 300 in an octet box would be stored as 44. Limits
// have to be enforced before the card is built.
std::int32_t Number(const QLineEdit* box, std::int32_t fallback) {
    return ParseNumberOr(ToCp1251(box->text()), fallback);
}

void GetOctets(std::uint8_t (&bytes)[4], const OctetBoxes& boxes) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(Number(boxes[i], 0));
}

template <std::size_t N>
void GetGsmAddress(char (&field)[N], const OctetBoxes& boxes) {
    QStringList parts;
    for (QLineEdit* box : boxes) parts << box->text();
    GetText(field, parts.join(QLatin1Char('.')));
}

}  // namespace

// Writes straight into the given card, starting from an empty one, so a field not set below ends
// with EmptyCard's value. A new card field needs a line here as well as in ShowCard, or each save
// resets it.
void TForm1::BuildCardFromControls(SettingsEntry_v20& card) {
    Ui::DeviceSettingsForm& d = dev();
    Ui::TForm1& u = *ui_;

    // These three belong to the last programming run and not to the edit, so they are put aside
    // before the card is emptied.
    const double progDate = card.ProgDate;
    const std::uint16_t progId = card.ProgID;
    const std::uint16_t prevProgId = card.PrevProgID;
    card = EmptyCard();
    card.ProgDate = progDate;
    card.ProgID = progId;
    card.PrevProgID = prevProgId;

    GetText(card.NCard, u.NCardEdit->text());
    GetText(card.Object, u.Edit1->text());
    GetText(card.Address, u.FIOEdit->text());
    GetText(card.Remark, u.RemarkEdit->text());
    // The edit time decides merges: as the merge question tells the user, the later edited of two
    // cards with the same code wins.
    card.EditDate = now_();
    GetOctets(card.GateIP1, c_->GateIP1);
    GetOctets(card.GateIP2, c_->GateIP2);
    GetOctets(card.Mask, c_->Mask);
    GetOctets(card.IPLoc, c_->IPLoc);
    GetOctets(card.IPRem1, c_->IPRem1);
    GetOctets(card.IPRem2, c_->IPRem2);
    // The first MAC box is not read: that byte is always zero, and the loop starts at the second.
    card.Mac[0] = 0;
    // The boxes hold bare hex digits; the "0x" prefix makes the parser read them as hex, so "1F"
    // becomes 31.
    for (int i = 1; i < 6; ++i)
        card.Mac[i] = static_cast<std::uint8_t>(ParseNumberOr("0x" + ToCp1251(c_->Mac[i]->text()), 0));
    SetPort(card.PortLoc, static_cast<std::uint16_t>(Number(d.PortLoc, 6001)));
    SetPort(card.PortRem1, static_cast<std::uint16_t>(Number(d.PortRem1, 6001)));
    SetPort(card.PortRem2, static_cast<std::uint16_t>(Number(d.PortRem2, 6002)));
    card.KodUoo = static_cast<std::uint32_t>(Number(d.CodeUoo, 1));
    for (int i = 0; i < 6; ++i) card.Cord[i] = static_cast<std::uint8_t>(c_->Cord[i]->currentIndex());
    // The flags are built anew from four boxes, so other bits the card had are dropped.
    card.Flags = (d.IndicZU->isChecked() ? kFlagIndicatorOff : 0) |
                 (d.BatteryControl->isChecked() ? kFlagBatteryControlOff : 0) |
                 (d.UseEthPriority->isChecked() ? kFlagEthPriority : 0) |
                 (d.UseGsmPriority->isChecked() ? kFlagGsmPriority : 0);
    GetText(card.Pin1, d.Pin1Edit->text());
    GetText(card.Pin2, d.Pin2Edit->text());
    GetGsmAddress(card.Ip1Gsm, c_->Ip1Gsm);
    GetGsmAddress(card.Ip2Gsm, c_->Ip2Gsm);
    GetText(card.Port1Gsm, d.Port1GsmEdit->text());
    GetText(card.Port2Gsm, d.Port2GsmEdit->text());
    GetText(card.APN1, d.APN1Edit->text());
    GetText(card.APN2, d.APN2Edit->text());
    GetText(card.LoginGsm1, d.LoginGsm1Edit->text());
    GetText(card.LoginGsm2, d.LoginGsm2Edit->text());
    GetText(card.PassGsm1, d.PassGsm1Edit->text());
    GetText(card.PassGsm2, d.PassGsm2Edit->text());
    GetText(card.PUK1, d.PUK1_Edit->text());
    GetText(card.PUK2, d.PUK2_Edit->text());
    GetText(card.SIM1_ID, d.SIM_ID1_Edit->text());
    GetText(card.SIM2_ID, d.SIM_ID2_Edit->text());
    GetText(card.Number1, d.Number1_Edit->text());
    GetText(card.Number2, d.Number2_Edit->text());
    // Replaces the ID kept above with the one in the box, which RefreshCurrentRow filled as hex.
    // Text that does not parse gives 0.
    card.ProgID = static_cast<std::uint16_t>(ParseNumberOr("0x" + ToCp1251(u.ProgID1->text()), 0));
    card.RCControl = static_cast<std::uint8_t>(Number(d.RCControl, 120));
    QTabWidget* outputs = d.PageControl2;
    // Relay has two entries, hence the limit on the page. A page without its selector keeps
    // EmptyCard's value.
    for (int page = 0; page < outputs->count() && page < 2; ++page) {
        if (auto* relay = outputs->widget(page)->findChild<QComboBox*>(QStringLiteral("RelayComboBox%1").arg(page + 1)))
            card.Relay[page] = static_cast<std::uint8_t>(relay->currentIndex());
    }
    // The reverse of ShowCard: first SIM 1, second SIM 2, both ticked 3.
    card.UseSim = static_cast<std::uint8_t>((d.UseSim1->isChecked() ? 1 : 0) | (d.UseSim2->isChecked() ? 2 : 0));
    card.BalCritical = static_cast<std::uint16_t>(Number(d.balCritical, 10));
    GetText(card.BalCodeSim1, d.balCodeSim1->text());
    GetText(card.BalCodeSim2, d.balCodeSim2->text());
    GetText(card.BalPhoneSim1, d.balPhoneSim1->text());
    GetText(card.BalPhoneSim2, d.balPhoneSim2->text());
    card.BalEnable = d.balEnable->isChecked() ? 1 : 0;
    // 25 stands in for text that is not a number; it is separate from the 60 that ShowCard
    // displays for a stored zero.
    card.TimeEth = static_cast<std::uint16_t>(Number(d.timeEthEdit, 25));
    card.TimeGsm = static_cast<std::uint16_t>(Number(d.timeGsmEdit, 25));
    card.TimePass = static_cast<std::uint8_t>(Number(d.timePassEdit, 60));
    card.ZumProf = static_cast<std::uint8_t>(d.zumProfCombo->currentIndex());
    // Index 0 is generation 1 and everything else generation 2, so a saved card always has a
    // generation that ProgBtnClick accepts.
    card.Version = d.VersionCombo->currentIndex() == 0 ? 1 : 2;

    // The card just built becomes the source of the template, which ShowCard offers in empty
    // slots.
    db_->templ = MakeTemplateCard(card);
    RefreshCurrentRow();
}

// Makes no checks of its own: BitBtn2Click calls it after ValidationMessage has returned an empty
// text. The card in memory is updated first, then edit mode ends, and the file is written last.
void TForm1::SaveEditedCard() {
    BuildCardFromControls(db_->cards[selectedSlot_]);
    EditMode = false;
    SetEditMode(false);
    CardSaved = true;
    SaveDatabase();
}
