// Controls to card: the reverse of ShowCard, and the save that follows the
// validation.
#include "db/card/parse_number.h"
#include "editor/card_form/card_controls.h"
#include "editor/main_window/card_list_model.h"
#include "editor/card_form/device_settings_form.h"
#include "editor/main_window/tform1.h"
#include "editor/main_window/tform1_controls.h"
#include "locale/cp1251_text.h"
#include "ui_device_settings_form.h"
#include "ui_tform1.h"

namespace {

// The reverse of the display's boxes: texts, octets, GSM addresses and numbers.
void ReadFieldBoxes(const QWidget* root, SettingsEntry_v20& card) {
    for (const TextControl& t : kTextControls) SetFieldFromText(card, t.field, FindBox(root, t.box)->text());
    for (const QuadControl& c : kOctetControls) {
        // The octets are written straight into the record at the field's offset, so each entry of
        // kOctetControls must name a field of at least four bytes. The cast keeps the low eight
        // bits, so 300 would be stored as 44; the range has to be checked before this runs.
        auto* bytes = reinterpret_cast<std::uint8_t*>(&card) + ControlField(c.field).offset;
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<std::uint8_t>(ParseNumberOr(ToCp1251(FindBox(root, c.prefix, i + 1)->text()), 0));
    }
    for (const QuadControl& c : kGsmAddressControls) {
        QStringList parts;
        for (int i = 0; i < 4; ++i) parts << FindBox(root, c.prefix, i + 1)->text();
        SetFieldFromText(card, c.field, parts.join(QLatin1Char('.')));
    }
    for (const NumberControl& n : kNumberControls) SetNumberFromText(card, n, FindBox(root, n.box)->text());
}

}  // namespace

// Rebuilds the card from an empty one, so nothing of the old contents survives except what is
// carried over by hand. A new card field therefore needs a control read here or a copy taken
// before the reset, or each save will lose it.
void TForm1::BuildCardFromControls(SettingsEntry_v20& card) {
    Ui::DeviceSettingsForm& d = dev();
    Ui::TForm1& u = *ui_;
    const QWidget* root = centralWidget();

    const double progDate = card.ProgDate;
    const std::uint16_t progId = card.ProgID;
    const std::uint16_t prevProgId = card.PrevProgID;
    card = EmptyCard();
    card.ProgDate = progDate;
    card.ProgID = progId;
    card.PrevProgID = prevProgId;

    ReadFieldBoxes(root, card);
    card.EditDate = now_();
    card.Mac[0] = 0;
    // Starts at 1 since byte 0 is fixed at zero. The boxes hold hexadecimal digits without a
    // prefix, so 0x is put in front: 1F gives 31.
    for (int i = 1; i < 6; ++i)
        card.Mac[i] = static_cast<std::uint8_t>(ParseNumberOr("0x" + ToCp1251(c_->Mac[i]->text()), 0));
    card.KodUoo = static_cast<std::uint32_t>(ParseNumberOr(ToCp1251(d.CodeUoo->text()), 1));
    for (int i = 0; i < 6; ++i) card.Cord[i] = static_cast<std::uint8_t>(c_->Cord[i]->currentIndex());
    card.Flags = 0;
    for (const FlagControl& f : kFlagControls)
        if (root->findChild<QCheckBox*>(f.box)->isChecked()) card.Flags |= f.bit;
    // Read as hexadecimal too: 1A2B gives 6699. This replaces the number carried over above.
    card.ProgID = static_cast<std::uint16_t>(ParseNumberOr("0x" + ToCp1251(u.ProgID1->text()), 0));
    QTabWidget* outputs = d.PageControl2;
    for (int page = 0; page < outputs->count() && page < 2; ++page) {
        if (auto* relay = outputs->widget(page)->findChild<QComboBox*>(QStringLiteral("RelayComboBox%1").arg(page + 1)))
            card.Relay[page] = static_cast<std::uint8_t>(relay->currentIndex());
    }
    // Bit 1 stands for SIM 1 and bit 2 for SIM 2, so both checked give 3, the value for which
    // ShowCard checks both boxes.
    card.UseSim = static_cast<std::uint8_t>((d.UseSim1->isChecked() ? 1 : 0) | (d.UseSim2->isChecked() ? 2 : 0));
    card.BalEnable = d.balEnable->isChecked() ? 1 : 0;
    card.ZumProf = static_cast<std::uint8_t>(d.zumProfCombo->currentIndex());
    // A card stored without a generation gets one here, taken from wherever the selector was left
    // when the card was shown.
    card.Version = d.VersionCombo->currentIndex() == 0 ? 1 : 2;

    // The next empty slot shown starts from this card's template.
    db_->templ = MakeTemplateCard(card);
    // Redraws from the selected slot in db_, so the new values appear only because SaveEditedCard
    // passes that very slot as card.
    RefreshCurrentRow();
}

void TForm1::SaveEditedCard() {
    // Must be a copy taken first, as the next call overwrites the slot in place.
    const SettingsEntry_v20 before = db_->cards[selectedSlot_];
    BuildCardFromControls(db_->cards[selectedSlot_]);
    // Has to precede SetEditMode(false), which clears restoredFrom_ and would turn a restore into
    // an ordinary save in the history.
    db_->NoteCardChange(restoredFrom_.empty() ? HistoryAction::Save : HistoryAction::Restore, selectedSlot_, before,
                        restoredFrom_);
    // A failed server save returns with EditMode and restoredFrom_ untouched by this method, so
    // another attempt is still noted as a restore.
    if (serverDb_ != nullptr && !SaveOnServer(selectedSlot_, before)) return;
    EditMode = false;
    SetEditMode(false);
    CardSaved = true;
    // The database is saved from here only when no server database is in use.
    if (serverDb_ == nullptr) SaveDatabase();
}
