// Edit mode on and off, a new card from a device, deleting a card, closing the window.
#include <QPushButton>
#include <chrono>
#include <random>

#include "db/card/card_lookup.h"
#include "editor/card_form/device_settings_form.h"
#include "editor/shared/prompts.h"
#include "editor/main_window/tform1.h"
#include "ui_device_settings_form.h"
#include "ui_tform1.h"

// Moves the window between browsing the list and editing one held card. Entering takes the hold on
// the selected slot first, then sets EditMode, then calls SetEditMode(true); a refused hold ends
// the attempt before either step. SetEditMode switches two widget groups in opposite directions
// but does not assign EditMode, and the button updates at its end read that flag, so callers set
// it beforehand. Leaving through SetEditMode(false) also gives the hold back. Edits live only in
// the controls until a save, which is why cancelling just shows the stored card again.
void TForm1::SetEditMode(bool on) {
    Ui::DeviceSettingsForm& d = dev();
    Ui::TForm1& u = *ui_;
    for (QWidget* w : std::initializer_list<QWidget*>{u.GroupBox1, settings_->core(), d.MainGSM_Sheet, d.Add_GSM_Sheet,
                                                      d.BalanceSheet, u.BitBtn2, u.BitBtn3})
        w->setEnabled(on);
    // Pages are switched one by one, not the tab widget, so this loop leaves the tab bar itself
    // usable for looking through the outputs while browsing.
    for (int page = 0; page < d.PageControl2->count(); ++page) d.PageControl2->widget(page)->setEnabled(on);
    for (QWidget* w : std::initializer_list<QWidget*>{u.ProgBtn, u.SpeedButton1, u.SetsGrid, u.dbActionsBtn,
                                                      u.SearchEdit, u.SpeedButton3, u.StaleFilterBox})
        w->setEnabled(!on);
    u.BitBtn1->setText(on ? QStringLiteral("Отменить редактирование") : QStringLiteral("Включить редактирование"));
    if (!on) ReleaseHeldCard();
    // Only a save ends a restore; any other way out of edit mode drops it.
    if (!on) restoredFrom_.clear();
    UpdateHistoryBtn();
    UpdatePrintButton();
}

void TForm1::BitBtn1Click() {
    if (!EditMode) {
        if (!HoldSelectedCard()) return;
        EditMode = true;
        // A new card gets its own local port unless the operator keeps port 0.
        QLineEdit* port = dev().PortLoc;
        // An empty slot shows the template's port, which cards would otherwise share. The draw
        // includes both ends, 6001 and 63999, and changes only the box; the card gets the port
        // when it is saved.
        if (!IsSlotInUse(db_->cards[selectedSlot_]) && port->text() != QLatin1String("0")) {
            std::mt19937 generator(static_cast<std::mt19937::result_type>(
                std::chrono::high_resolution_clock::now().time_since_epoch().count()));
            std::uniform_int_distribution<int> draw(6001, 63999);
            port->setText(QString::number(draw(generator)));
        }
        SetEditMode(true);
        return;
    }
    if (!prompts_.ask(QStringLiteral("Внимание"),
                      QStringLiteral("Все изменения будут утеряны. Отменить редактирование?")))
        return;
    EditMode = false;
    ShowCard(db_->cards[selectedSlot_]);
    SetEditMode(false);
}

void TForm1::EditNewCardFromDevice(const SettingsEntry_v20& card) {
    const int slot = FirstFreeSlot(db_->cards);
    if (slot < 0) {
        prompts_.message(QStringLiteral("Внимание"),
                         QStringLiteral("В БД нет свободного места: все %1 записей заняты.").arg(kCardSlots));
        return;
    }
    // Slots count from 0 and list rows from 1, so slot 0 is row 1. The row is selected before the
    // hold because HoldSelectedCard works on the selection.
    SelectRow(slot + 1);
    if (!HoldSelectedCard()) return;
    // Shown as a card, not as the template an empty slot shows; the save stamps its own date.
    SettingsEntry_v20 shown = card;
    shown.EditDate = now_();
    // Only the controls receive the device's card. The slot itself stays free until the save, so
    // cancelling brings the template back.
    ShowCard(shown);
    EditMode = true;
    SetEditMode(true);
}

void TForm1::BitBtn3Click() {
    if (!prompts_.ask(QStringLiteral("Внимание"), QStringLiteral("Вы точно хотите удалить запись безвозвратно?")))
        return;
    // Copied before the slot is emptied: the history entry and the server save both need the old
    // card.
    const SettingsEntry_v20 before = db_->cards[selectedSlot_];
    db_->cards[selectedSlot_] = EmptyCard();
    if (IsSlotInUse(before)) db_->NoteCardChange(HistoryAction::Delete, selectedSlot_, before);
    // On a failed server save this method stops without redrawing the card or leaving edit mode,
    // so the hold is not released here.
    if (serverDb_ != nullptr && !SaveOnServer(selectedSlot_, before)) return;
    ShowCard(db_->cards[selectedSlot_]);
    EditMode = false;
    SetEditMode(false);
    if (serverDb_ == nullptr) SaveDatabase();
}

void TForm1::ExitBtnClick() { close(); }

void TForm1::FormClose() {
    EndRuns();
    if (CardSaved) SaveDatabase();
}
