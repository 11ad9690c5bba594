// The change history of the selected card: the button, its window and the
// restore of a version into edit mode.
#include <QPushButton>

#include "editor/history/history_window.h"
#include "editor/shared/prompts.h"
#include "editor/main_window/tform1.h"
#include "ui_tform1.h"

void TForm1::ConnectHistory() {
    ui_->HistoryBtn->raise();
    connect(ui_->HistoryBtn, &QPushButton::clicked, this, &TForm1::HistoryBtnClick);
    db_->SetHistoryWarning([this](const std::string& text) {
        prompts_.message(QStringLiteral("Внимание"), QString::fromStdString(text));
    });
}

void TForm1::UpdateHistoryBtn() {
    ui_->HistoryBtn->setEnabled(!EditMode && !ProgRunning && !ReadRunning && selectedSlot_ >= 0 &&
                                IsSlotInUse(db_->cards[selectedSlot_]));
}

void TForm1::HistoryBtnClick() {
    if (!ui_->HistoryBtn->isEnabled()) return;
    HistoryWindow window(db_->HistoryPath(), db_->cards[selectedSlot_], this);
    if (window.exec() != QDialog::Accepted || !window.restoreChoice()) return;
    RestoreVersion(window.restoreChoice()->card, window.restoreChoice()->sourceTime);
}

// Nothing is saved here: the operator checks the version, and the save runs
// every test as any other save does.
void TForm1::RestoreVersion(const SettingsEntry_v20& version, const std::string& sourceTime) {
    if (!HoldSelectedCard()) return;
    EditMode = true;
    SetEditMode(true);
    SettingsEntry_v20 shown = version;
    ShowCard(shown);
    restoredFrom_ = sourceTime;
}
