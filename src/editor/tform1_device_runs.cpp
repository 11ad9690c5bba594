// Programming and reading runs: the buttons, the progress timer, the worker
// threads and their completion steps.
#include <QEventLoop>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>

#include "device/device_texts.h"
#include "editor/card_list_model.h"
#include "editor/prompts.h"
#include "editor/tform1.h"
#include "editor/tform2.h"
#include "ui_tform1.h"

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }
QString Utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void TForm1::ConnectDeviceRuns() {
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
        if (ProgThread != nullptr) return;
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
                                                      u.SpeedButton3, u.dbActionsBtn})
        w->setEnabled(!on);
    // The bar takes the place of the read button, which a run leaves unused.
    u.Progress->setGeometry(u.SpeedButton1->geometry());
    u.Progress->setVisible(on);
    if (on) {
        Timer1->start();
        progSlot_ = selectedSlot_;
        ProgThread = new TProgThread(driverFactory_(), db_->cards[progSlot_], random_, this,
                                     [this](const ProgOutcome& outcome) { ProgDone(outcome); });
        DeviceRunThread* thread = ProgThread;
        connect(thread, &QThread::finished, this, [this, thread] { OnRunThreadFinished(thread); });
        thread->start();
    } else {
        Timer1->stop();
        if (ProgThread != nullptr) ProgThread->Stop();
    }
}

void TForm1::Timer1Timer() {
    QProgressBar* bar = ui_->Progress;
    const int next = bar->value() + 1;
    bar->setValue(next >= 10 ? 0 : next);
}

void TForm1::StampProgrammedCard(const ProgOutcome& outcome) {
    ::StampProgrammedCard(db_->cards[progSlot_], outcome.NewProgID, now_());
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
                                                      u.SpeedButton3, u.dbActionsBtn})
        w->setEnabled(true);
    u.ProgBtn->setText(QStringLiteral("Программировать"));
    u.Progress->hide();
    ProgRunning = false;
}

void TForm1::SpeedButton1Click() {
    // The stopped worker of the last read still holds the cable for a moment.
    if (!ReadRunning && ReadThread != nullptr) return;
    ReadRunning = !ReadRunning;
    Ui::TForm1& u = *ui_;
    for (QWidget* w : std::initializer_list<QWidget*>{u.ProgBtn, u.BitBtn1, u.SetsGrid}) w->setEnabled(!ReadRunning);
    u.Progress->setGeometry(u.ProgBtn->geometry());
    u.Progress->setVisible(ReadRunning);
    u.SpeedButton1->setText(ReadRunning ? QStringLiteral("Остановить") : QStringLiteral("Считать"));
    if (!ReadRunning) {
        u.Progress->setValue(0);
        if (ReadThread != nullptr) ReadThread->Stop();
        Timer1->stop();
        prompts_.message(Utf8(kCaptionAttention), Utf8(kReadStoppedText));
        return;
    }
    Timer1->start();
    ReadThread = new TReadThread(driverFactory_(), this, [this](const ReadOutcome& outcome) { ReadDone(outcome); });
    DeviceRunThread* thread = ReadThread;
    connect(thread, &QThread::finished, this, [this, thread] { OnRunThreadFinished(thread); });
    thread->start();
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
}

void TForm1::ShowReadBackWindow(const std::uint8_t* block, int generation) {
    TForm2* form2 = findChild<TForm2*>();
    if (form2 == nullptr) form2 = new TForm2(this);
    form2->ShowReadBack(block, generation, &db_->cards);
    form2->exec();
}

void TForm1::OnRunThreadFinished(DeviceRunThread* thread) {
    if (thread == ProgThread) ProgThread = nullptr;
    if (thread == ReadThread) ReadThread = nullptr;
    // An abandoned worker skipped its completion step; a device that took the
    // image is still recorded.
    if (auto* prog = qobject_cast<TProgThread*>(thread); prog != nullptr && !prog->HandedOver())
        ProgDone(prog->Outcome());
    // The thread has left its body; this returns at once.
    thread->wait();
    thread->deleteLater();
    if (endRunsLoop_ != nullptr) endRunsLoop_->quit();
}

// Waits for the workers without blocking a hand-over: they skip it once
// abandoned, and one already under way is served by the local loop.
void TForm1::EndRuns() {
    closing_ = true;
    Timer1->stop();
    for (DeviceRunThread* thread : std::initializer_list<DeviceRunThread*>{ProgThread, ReadThread}) {
        if (thread == nullptr) continue;
        thread->Abandon();
        thread->Stop();
    }
    while (ProgThread != nullptr || ReadThread != nullptr) {
        QEventLoop loop;
        endRunsLoop_ = &loop;
        loop.exec();
        endRunsLoop_ = nullptr;
    }
}
