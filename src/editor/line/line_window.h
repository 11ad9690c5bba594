// "Программирование по списку": the cards that need programming (or those
// selected in the list) in visit-list order, to be reordered or left out,
// then programmed a device each; every card's status, the summary, the retry
// of the failed ones and the report as PDF or CSV.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "db/history/device_state.h"
#include "db/storage/card_database.h"
#include "device/device_threads.h"
#include "device/line/line_run.h"

class LineWorker;
class Prompts;
class QCheckBox;
class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

inline constexpr const char* kLineCaption = "Программирование по списку";
inline constexpr const char* kForeignQuestionCaption = "Внимание";
inline constexpr const char* kReportDialogTitle = "Сохранение отчёта";

class LineWindow : public QDialog {
    Q_OBJECT
public:
    // Stamps and saves the cards of `db` it programs; `selectedSlots` are the
    // rows selected in the main window's list; `devices`, the journal's runs,
    // say which cards need programming. Until they are read (`devicesRead`
    // false) the queue stands on the cards' dates and can be neither edited
    // nor started: TakeDevices tells when they have come.
    LineWindow(CardDatabase& db, const std::vector<int>& selectedSlots, const ProgrammedDevices& devices,
               bool devicesRead, Prompts& prompts, CableDriverFactory factory, std::function<double()> now,
               QWidget* parent = nullptr);
    ~LineWindow() override;

    bool running() const { return worker_ != nullptr; }
    // The queue as it stands: before the start the one being edited.
    const std::vector<LineItem>& items() const;
    QTableWidget& table() { return *table_; }
    // The rows of the report so far, the cards not reached included.
    std::vector<LineReportRow> reportRows() const;

signals:
    // A card was stamped after its device took the image: the `program` entry
    // its save journals.
    void programmed(const HistoryEntry& entry);
    // The device was read back and compared with its card: the `check` entry.
    void checked(const HistoryEntry& entry);

public slots:
    void reject() override;
    // The journal's runs are in `devices` now: before the start the queue is
    // made again on them.
    void TakeDevices();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FillQueue();
    void ShowRow(int row, const LineItem& item);
    // The row's height for its message (queue_'s item at `row`).
    void FitRow(int row);
    void MoveSelected(int delta);
    void StartClick();
    void StopClick();
    void SkipClick();
    void RetryClick();
    void ReportClick();
    void OnShow(LinePhase phase, const LineItem& item);
    void OnWriteProgress(int sent, int total);
    void OnItemChanged(std::size_t index, const LineItem& item);
    void OnRowAdded(const LineReportRow& row);
    bool AskForeign(const std::string& text);
    std::string RecordCard(const LineItem& item, std::uint16_t newProgId, bool checkFollows);
    void OnEnded();
    // Ends a running line at once and waits for its thread, serving the
    // hand-overs it still makes: a device that took its image is recorded.
    void EndLine();
    void UpdateButtons();

    CardDatabase& db_;
    std::vector<int> selectedSlots_;
    const ProgrammedDevices& devices_;
    bool devicesRead_;
    bool anySelected_ = false;  // a card in use among them
    Prompts& prompts_;
    CableDriverFactory factory_;
    std::function<double()> now_;
    // The queue as the window shows it: edited before the start, then kept in
    // step with the line by its reports.
    std::vector<LineItem> queue_;
    std::vector<LineReportRow> rows_;
    std::unique_ptr<LineRun> line_;
    LineWorker* worker_ = nullptr;
    QEventLoop* endLoop_ = nullptr;
    bool waitingForOperator_ = false;
    bool waitingForDevice_ = false;
    bool stopping_ = false;
    bool closing_ = false;
    int currentRow_ = -1;
    // What the line does with the current row's device ("запись" …); empty while it waits.
    QString activity_;

    QRadioButton* staleSource_ = nullptr;
    QRadioButton* selectedSource_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QCheckBox* automatic_ = nullptr;
    QLabel* phase_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* attached_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* report_ = nullptr;
    QPushButton* close_ = nullptr;
};
