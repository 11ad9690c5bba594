// Programming and reading runs: the buttons, the progress timer, the worker
// threads and their completion steps.
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>

#include "db/bulk/card_from_device.h"
#include "device/device_texts.h"
#include "editor/main_window/card_list_model.h"
#include "editor/main_window/device_run_controller.h"
#include "editor/shared/prompts.h"
#include "editor/main_window/tform1.h"
#include "editor/read_back/tform2.h"
#include "ui_tform1.h"

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }
QString Utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void TForm1::setDriverFactory(CableDriverFactory factory) { runs_->setDriverFactory(std::move(factory)); }
const TProgThread* TForm1::progThread() const { return runs_->progThread(); }
const TReadThread* TForm1::readThread() const { return runs_->readThread(); }

void TForm1::ConnectDeviceRuns() {
    runs_ = new DeviceRunController(this);
    ui_->Progress->setRange(0, 10);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(ui_->ProgBtn, &QPushButton::clicked, this, &TForm1::ProgBtnClick);
    connect(ui_->SpeedButton1, &QPushButton::clicked, this, &TForm1::SpeedButton1Click);
    readBackViewer_ = [this](const std::uint8_t* block, int generation) { ShowReadBackWindow(block, generation); };
}

void TForm1::ProgBtnClick() {
    random_.seed(
        static_cast<std::mt19937::result_type>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    const SettingsEntry_v20& card = db_->cards[selectedSlot_];
    if (!IsSlotInUse(card)) {
        prompts_.message(Utf8(kCaptionAttention), Utf8(kEmptySlotText));
        return;
    }
    if (!ProgRunning) {
        // The stopped worker of the last run still holds the cable for a moment.
        if (runs_->ProgrammingWorkerAlive()) return;
        // Without a firmware generation there is no image to write.
        if (card.Version != 1 && card.Version != 2) {
            prompts_.message(Utf8(kCaptionAttention), Utf8(ProgFailedText(kReasonUnknownVersion)));
            return;
        }
    }
    ProgRunning = !ProgRunning;
    SetProgramming(ProgRunning);
    if (!ProgRunning) prompts_.message(Utf8(kCaptionNotCompleted), Utf8(kProgStoppedText));
}

void TForm1::SetProgramming(bool on) {
    Ui::TForm1& u = *ui_;
    u.ProgBtn->setText(on ? QStringLiteral("Остановить") : QStringLiteral("Программировать"));
    if (!on) u.Progress->setValue(0);
    for (QWidget* w : std::initializer_list<QWidget*>{u.SpeedButton1, u.BitBtn1, u.SetsGrid, u.SearchEdit,
                                                      u.SpeedButton3, u.dbActionsBtn, u.StaleFilterBox})
        w->setEnabled(!on);
    // The bar takes the place of the read button, which a run leaves unused.
    u.Progress->setGeometry(u.SpeedButton1->geometry());
    u.Progress->setVisible(on);
    if (on) {
        Timer1->start();
        progSlot_ = selectedSlot_;
        runs_->StartProgramming(db_->cards[progSlot_], random_,
                                [this](const ProgOutcome& outcome) { ProgDone(outcome); });
    } else {
        Timer1->stop();
        runs_->StopProgramming();
    }
    UpdateHistoryBtn();
    UpdatePrintButton();
}

void TForm1::Timer1Timer() {
    QProgressBar* bar = ui_->Progress;
    const int next = bar->value() + 1;
    bar->setValue(next >= 10 ? 0 : next);
}

void TForm1::StampProgrammedCard(const ProgOutcome& outcome) {
    model_->NoteProgram(db_->StampProgrammed(progSlot_, outcome.NewProgID, now_()));
}

void TForm1::ProgDone(const ProgOutcome& outcome) {
    // A run stopped by the operator or by closing the window leaves the window
    // as it is now; a device that took the image all the same is still recorded.
    if (!ProgRunning || closing_) {
        if (outcome.RunSucceeded) {
            StampProgrammedCard(outcome);
            model_->RefreshRow(progSlot_);
            SaveDatabase();
        }
        return;
    }
    Ui::TForm1& u = *ui_;
    Timer1->stop();
    u.Progress->setValue(0);
    if (outcome.RunSucceeded) {
        StampProgrammedCard(outcome);
        RefreshCurrentRow();
        prompts_.message(Utf8(kCaptionCompleted), Utf8(kProgSucceededText));
        SaveDatabase();
    } else if (outcome.RunFailed) {
        prompts_.message(Utf8(kCaptionAttention), Utf8(ProgFailedText(outcome.FailReason)));
    }
    for (QWidget* w : std::initializer_list<QWidget*>{u.SpeedButton1, u.BitBtn1, u.SetsGrid, u.SearchEdit,
                                                      u.SpeedButton3, u.dbActionsBtn, u.StaleFilterBox})
        w->setEnabled(true);
    u.ProgBtn->setText(QStringLiteral("Программировать"));
    u.Progress->hide();
    ProgRunning = false;
    UpdateHistoryBtn();
    UpdatePrintButton();
}

void TForm1::SpeedButton1Click() {
    // The stopped worker of the last read still holds the cable for a moment.
    if (!ReadRunning && runs_->ReadingWorkerAlive()) return;
    ReadRunning = !ReadRunning;
    Ui::TForm1& u = *ui_;
    for (QWidget* w : std::initializer_list<QWidget*>{u.ProgBtn, u.BitBtn1, u.SetsGrid}) w->setEnabled(!ReadRunning);
    u.Progress->setGeometry(u.ProgBtn->geometry());
    u.Progress->setVisible(ReadRunning);
    u.SpeedButton1->setText(ReadRunning ? QStringLiteral("Остановить") : QStringLiteral("Считать"));
    UpdateHistoryBtn();
    UpdatePrintButton();
    if (!ReadRunning) {
        u.Progress->setValue(0);
        runs_->StopReading();
        Timer1->stop();
        prompts_.message(Utf8(kCaptionAttention), Utf8(kReadStoppedText));
        return;
    }
    Timer1->start();
    runs_->StartReading([this](const ReadOutcome& outcome) { ReadDone(outcome); });
}

void TForm1::ReadDone(const ReadOutcome& outcome) {
    // After a stop the window is idle already and may be in edit mode by now.
    if (!ReadRunning || closing_) return;
    Ui::TForm1& u = *ui_;
    Timer1->stop();
    u.Progress->setValue(0);
    if (outcome.RunSucceeded)
        readBackViewer_(outcome.ReadBack.data(), outcome.ReadGeneration);
    else if (outcome.RunFailed)
        prompts_.message(Utf8(kCaptionAttention), Utf8(ReadFailedText(outcome.FailReason)));
    u.BitBtn1->setEnabled(true);
    u.SpeedButton1->setText(QStringLiteral("Считать"));
    u.Progress->hide();
    u.ProgBtn->setEnabled(true);
    u.SpeedButton1->setEnabled(true);
    SetEditMode(false);
    ReadRunning = false;
    UpdateHistoryBtn();
    UpdatePrintButton();
    if (deviceCard_) {
        const SettingsEntry_v20 card = *deviceCard_;
        deviceCard_.reset();
        EditNewCardFromDevice(card);
    }
}

void TForm1::ShowReadBackWindow(const std::uint8_t* block, int generation) {
    TForm2* form2 = findChild<TForm2*>();
    if (form2 == nullptr) form2 = new TForm2(this);
    connect(form2, &TForm2::matchesCard, this, &TForm1::RecordMatchingRead, Qt::UniqueConnection);
    form2->ShowReadBack(block, generation, &db_->cards);
    // The new card waits for the read to end, which leaves the window out of edit mode.
    if (form2->exec() == TForm2::kCreateCard) deviceCard_ = CardFromDeviceSettings(block, generation);
}

void TForm1::RecordMatchingRead(int slot) {
    model_->NoteCheck(db_->RecordCheck(slot, db_->cards[slot].ProgID, CheckResult::Passed));
    model_->RefreshRow(slot);
}

// Completion steps after this change nothing on screen.
void TForm1::EndRuns() {
    closing_ = true;
    Timer1->stop();
    runs_->EndRuns();
}
