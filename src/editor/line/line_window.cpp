/*
 * Runs the dialog that programs a queue of cards. Before the start, FillQueue makes queue_ from
 * one of two sources and the operator reorders it or leaves cards out. StartClick then gives a
 * LineRun to a LineWorker thread, which reports through handlers that run in the window's thread
 * and bring queue_, rows_ and the table up to date. OnEnded takes the final items and rows from
 * line_ once the thread has finished; line_ itself stays, so a later start or retry goes on with
 * the same run. UpdateButtons derives what the operator may do from line_, worker_ and the waiting
 * and stopping flags.
 */
#include "editor/line/line_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "db/storage/card_file.h"
#include "device/line/line_queue.h"
#include "device/line/line_report.h"
#include "editor/line/line_worker.h"
#include "editor/shared/program_icon.h"
#include "editor/shared/prompts.h"
#include "print/pdf_output.h"

namespace {

// The values are the table's column indexes, so the header labels set in the constructor must keep
// this order. kColumns stands last and so is their count; the column before it is the one that
// stretches.
enum Column { kIncluded, kCode, kObject, kStatus, kId, kMessage, kColumns };

constexpr const char* kReportFilter = "Отчёт PDF (*.pdf);;Отчёт CSV (*.csv)";

QString Utf8(const std::string& text) { return QString::fromStdString(text); }
// A view need not end in a null byte, so its length goes along.
QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A status without a colour gives an invalid QColor, which ShowRow tests for and then leaves the
// cell's background alone.
QColor StatusColour(LineStatus status) {
    switch (status) {
        case LineStatus::Done: return {0xd8, 0xf0, 0xd8};
        case LineStatus::Differs: return {0xff, 0xe4, 0xb0};
        case LineStatus::Failed: return {0xff, 0xc8, 0xc8};
        case LineStatus::Skipped: return {0xe6, 0xe6, 0xe6};
        default: return {};
    }
}

// Replaces the default flags, which include editing: a cell can be selected but not typed into.
QTableWidgetItem* Cell(const QString& text) {
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return cell;
}

// A push button in a QDialog is auto-default unless told otherwise, and Enter would press the one
// that has the focus. It is turned off here so that Enter is left to attached_, the default
// button.
QPushButton* Button(const char* name, const char* text, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setAutoDefault(false);
    return button;
}

std::string EndText(LineEnd end) {
    switch (end) {
        case LineEnd::Finished: return "Программирование по списку закончено.";
        case LineEnd::Stopped: return "Программирование по списку остановлено.";
        case LineEnd::NotRecorded: return "Карточка не сохранена: программирование по списку остановлено.";
    }
    return {};
}

}  // namespace

// `db`, `devices` and `prompts` are held by reference and must outlive the window; the selected
// slots are copied.
LineWindow::LineWindow(CardDatabase& db, const std::vector<int>& selectedSlots, const ProgrammedDevices& devices,
                       bool devicesRead, Prompts& prompts, CableDriverFactory factory, std::function<double()> now,
                       QWidget* parent)
    : QDialog(parent),
      db_(db),
      selectedSlots_(selectedSlots),
      devices_(devices),
      devicesRead_(devicesRead),
      prompts_(prompts),
      factory_(std::move(factory)),
      now_(std::move(now)) {
    setObjectName(QStringLiteral("LineWindow"));
    setWindowTitle(QString::fromUtf8(kLineCaption));
    setWindowIcon(ProgramIcon());
    resize(960, 600);
    auto* layout = new QVBoxLayout(this);

    auto* source = new QGroupBox(QStringLiteral("Карточки"), this);
    auto* sourceRow = new QHBoxLayout(source);
    // Counts the queue the selection gives, not the rows selected, so the label agrees with what
    // this source would show. The window opens on this source from two cards up; with exactly one
    // the source can be chosen, but the other is shown first.
    const std::size_t selected = SlotsQueue(db_.cards, selectedSlots_, devices_).size();
    anySelected_ = selected > 0;
    staleSource_ = new QRadioButton(source);
    staleSource_->setObjectName(QStringLiteral("staleSource"));
    selectedSource_ = new QRadioButton(QStringLiteral("Выбранные в списке (%1)").arg(selected), source);
    selectedSource_->setObjectName(QStringLiteral("selectedSource"));
    sourceRow->addWidget(staleSource_);
    sourceRow->addWidget(selectedSource_);
    sourceRow->addStretch();
    layout->addWidget(source);

    auto* queueRow = new QHBoxLayout;
    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName(QStringLiteral("queueTable"));
    table_->setHorizontalHeaderLabels({QString(), QStringLiteral("Код УО"), QStringLiteral("Объект"),
                                       QStringLiteral("Состояние"), QStringLiteral("ID"), QStringLiteral("Сообщение")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setWordWrap(true);
    // A scroll bar that came and went would narrow the messages and wrap them anew.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(kIncluded, 28);
    table_->setColumnWidth(kCode, 80);
    table_->setColumnWidth(kObject, 240);
    table_->setColumnWidth(kStatus, 170);
    table_->setColumnWidth(kId, 60);
    queueRow->addWidget(table_);
    auto* order = new QVBoxLayout;
    up_ = Button("upBtn", "Вверх", this);
    down_ = Button("downBtn", "Вниз", this);
    order->addWidget(up_);
    order->addWidget(down_);
    order->addStretch();
    queueRow->addLayout(order);
    layout->addLayout(queueRow, 1);

    automatic_ = new QCheckBox(QStringLiteral("Автоматически"), this);
    automatic_->setObjectName(QStringLiteral("autoBox"));
    automatic_->setToolTip(
        QStringLiteral("Следующий прибор принимается без кнопки: когда записанный перестал отвечать и ответил новый"));
    layout->addWidget(automatic_);

    // The texts sit between the queue and the buttons: a longer one takes
    // height from the queue, and the buttons keep their place at the bottom.
    auto* phaseRow = new QHBoxLayout;
    phase_ = new QLabel(this);
    phase_->setObjectName(QStringLiteral("phaseLabel"));
    phase_->setWordWrap(true);
    QFont bold = phase_->font();
    bold.setBold(true);
    phase_->setFont(bold);
    phaseRow->addWidget(phase_, 1);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("writeProgress"));
    progress_->setToolTip(QStringLiteral("Сколько данных карточки передано в прибор"));
    progress_->setFixedWidth(200);
    // The hidden bar keeps its place, so the phase text beside it does not wrap anew whenever
    // writing starts or ends.
    QSizePolicy keepPlace = progress_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    progress_->setSizePolicy(keepPlace);
    progress_->hide();
    phaseRow->addWidget(progress_, 0, Qt::AlignTop);
    layout->addLayout(phaseRow);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("noteLabel"));
    note_->setWordWrap(true);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Two lines are reserved even while the note is empty, so a short note does not take height
    // from the queue.
    note_->setMinimumHeight(2 * note_->fontMetrics().lineSpacing());
    note_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(note_);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summaryLabel"));
    summary_->setWordWrap(true);
    summary_->setMinimumHeight(summary_->fontMetrics().lineSpacing());
    layout->addWidget(summary_);

    auto* runRow = new QHBoxLayout;
    start_ = Button("startBtn", "Начать", this);
    attached_ = Button("attachedBtn", "Прибор подключён", this);
    // Enter answers the line's question as the button does, whatever has the focus.
    attached_->setDefault(true);
    skip_ = Button("skipBtn", "Пропустить", this);
    stop_ = Button("stopBtn", "Стоп", this);
    for (QPushButton* button : {start_, attached_, skip_, stop_}) runRow->addWidget(button);
    runRow->addStretch();
    layout->addLayout(runRow);
    auto* endRow = new QHBoxLayout;
    retry_ = Button("retryBtn", "Повторить неудачные", this);
    report_ = Button("reportBtn", "Сохранить отчёт...", this);
    close_ = Button("closeBtn", "Закрыть", this);
    endRow->addWidget(retry_);
    endRow->addWidget(report_);
    endRow->addStretch();
    endRow->addWidget(close_);
    layout->addLayout(endRow);

    (selected > 1 ? selectedSource_ : staleSource_)->setChecked(true);
    // The two radio buttons share a parent and exclude each other, so the toggling of this one
    // tells of a switch either way. It is connected after the first choice is made, which leaves
    // the first fill to the call at the end.
    connect(staleSource_, &QRadioButton::toggled, this, &LineWindow::FillQueue);
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* cell) {
        // Only the operator's own ticks get this far: ShowRow and FillQueue block the table's
        // signals while they fill cells.
        if (line_ || !devicesRead_ || cell->column() != kIncluded) return;
        queue_[static_cast<std::size_t>(cell->row())].included = cell->checkState() == Qt::Checked;
        UpdateButtons();
    });
    // A message wraps at the width its column has now.
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (column != kMessage) return;
        for (std::size_t row = 0; row < queue_.size(); ++row)
            if (!queue_[row].message.empty()) FitRow(static_cast<int>(row));
    });
    connect(up_, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    connect(start_, &QPushButton::clicked, this, &LineWindow::StartClick);
    connect(attached_, &QPushButton::clicked, this, [this] {
        // Cleared at once and not at the next phase report, so a second click cannot leave an
        // answer behind for a later question.
        waitingForOperator_ = false;
        worker_->Answer(OperatorAnswer::Attached);
        UpdateButtons();
    });
    connect(skip_, &QPushButton::clicked, this, &LineWindow::SkipClick);
    connect(stop_, &QPushButton::clicked, this, &LineWindow::StopClick);
    connect(retry_, &QPushButton::clicked, this, &LineWindow::RetryClick);
    connect(report_, &QPushButton::clicked, this, &LineWindow::ReportClick);
    connect(close_, &QPushButton::clicked, this, &LineWindow::reject);
    // Comes last because it sets texts and button states as well as rows, and so needs the widgets
    // made above.
    FillQueue();
}

// The thread works on line_ and calls into this window, so it has to end while both are still
// whole. closing_ is set first, so that AskForeign refuses without a prompt in the meantime.
LineWindow::~LineWindow() {
    closing_ = true;
    EndLine();
}

const std::vector<LineItem>& LineWindow::items() const { return queue_; }

// Uses the window's own copies and not line_, which the worker's thread may be changing.
std::vector<LineReportRow> LineWindow::reportRows() const { return LineReportRows(rows_, queue_); }

void LineWindow::TakeDevices() {
    // Set before the refill, because ShowRow and UpdateButtons read it to let the queue be ticked,
    // reordered and started.
    devicesRead_ = true;
    FillQueue();
}

// Builds the queue afresh, so switching the source drops an order or ticks set by hand. Once a run
// exists it does nothing: the run reports its items by index, and the rows must stay in step with
// them.
void LineWindow::FillQueue() {
    if (line_) return;
    // Made whichever source is chosen, since its size is shown beside the first button.
    std::vector<LineItem> stale = StaleQueue(db_.cards, devices_);
    staleSource_->setText(QStringLiteral("Требуют программирования (%1)").arg(stale.size()));
    queue_ = staleSource_->isChecked() ? std::move(stale) : SlotsQueue(db_.cards, selectedSlots_, devices_);
    const QSignalBlocker blocker(table_);
    table_->setRowCount(static_cast<int>(queue_.size()));
    for (std::size_t row = 0; row < queue_.size(); ++row) ShowRow(static_cast<int>(row), queue_[row]);
    if (!devicesRead_)
        phase_->setText(QStringLiteral("Чтение журнала изменений: какие карточки требуют программирования…"));
    else if (queue_.empty())
        phase_->setText(QStringLiteral("Нет карточек для программирования."));
    else
        phase_->setText(QStringLiteral("Подключите кабель, выберите порядок карточек и нажмите «Начать»."));
    UpdateButtons();
}

// Makes the row's cells anew, so a colour or bold type from an earlier state does not linger. The
// height comes from the message in queue_, not from `item`, so a caller must update queue_ first.
void LineWindow::ShowRow(int row, const LineItem& item) {
    const QSignalBlocker blocker(table_);
    auto* included = new QTableWidgetItem;
    // The box can be ticked only before the start and after the devices are read; otherwise it
    // just shows the choice.
    included->setFlags(line_ || !devicesRead_ ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    included->setCheckState(item.included ? Qt::Checked : Qt::Unchecked);
    table_->setItem(row, kIncluded, included);
    table_->setItem(row, kCode, Cell(QString::number(item.code)));
    // Texts the column may cut short read whole in their tool tips.
    table_->setItem(row, kObject, Cell(Utf8(item.object)));
    table_->item(row, kObject)->setToolTip(Utf8(item.object));
    QString status = item.included ? Utf8(LineStatusTitle(item.status)) : QStringLiteral("—");
    // On the current row the activity stands in for the status title until OnItemChanged or
    // OnEnded clears it.
    if (row == currentRow_ && !activity_.isEmpty()) status = activity_;
    table_->setItem(row, kStatus, Cell(status));
    table_->setItem(row, kId, Cell(item.newId ? Utf8(ProgIdText(*item.newId)) : QString()));
    table_->setItem(row, kMessage, Cell(Utf8(item.message)));
    table_->item(row, kMessage)->setToolTip(Utf8(item.message));
    const QColor colour = StatusColour(item.status);
    for (int column = 0; column < kColumns; ++column) {
        QTableWidgetItem* cell = table_->item(row, column);
        if (colour.isValid()) cell->setBackground(colour);
        QFont font = cell->font();
        font.setBold(row == currentRow_);
        cell->setFont(font);
    }
    FitRow(row);
}

void LineWindow::FitRow(int row) {
    // A message wraps onto as many lines as it takes; rows without one keep
    // the rows' own height, and a queue of thousands is never measured.
    const int standard = table_->verticalHeader()->defaultSectionSize();
    int height = standard;
    if (!queue_[static_cast<std::size_t>(row)].message.empty()) {
        table_->resizeRowToContents(row);
        height = std::max(standard, table_->rowHeight(row));
    }
    // Suppose the standard is 30. Contents of 24 have just shrunk the row to 24, so it is put back
    // to 30; contents of 52 stay at 52. A row whose message is gone also returns to 30.
    if (table_->rowHeight(row) != height) table_->setRowHeight(row, height);
}

void LineWindow::MoveSelected(int delta) {
    const int row = table_->currentRow();
    const int to = row + delta;
    // With no current row `row` is -1. Moving row 0 up gives -1, and moving the last of 5 rows
    // down gives 5; both end here.
    if (line_ || row < 0 || to < 0 || to >= static_cast<int>(queue_.size())) return;
    MoveLineItem(queue_, row, to);
    // The buttons move by one place, so two neighbours change and the other rows need no
    // redrawing.
    ShowRow(row, queue_[static_cast<std::size_t>(row)]);
    ShowRow(to, queue_[static_cast<std::size_t>(to)]);
    table_->selectRow(to);
}

void LineWindow::StartClick() {
    if (worker_ != nullptr) return;
    // A card that cannot be saved must never part from the device it went to.
    if (!db_.CanSave()) {
        prompts_.message(QString::fromUtf8(kErrorCaption), QString::fromUtf8(kDiskWriteError));
        return;
    }
    const LineWaiting waiting = automatic_->isChecked() ? LineWaiting::Automatic : LineWaiting::Button;
    // The run is made at the first start only. After a stop, a new start finds it here and keeps
    // its items and results.
    if (!line_) {
        LineOptions options;
        options.waiting = waiting;
        options.verify = true;
        const auto seed = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        line_ = std::make_unique<LineRun>(db_.cards, queue_, options,
                                          std::mt19937(static_cast<std::mt19937::result_type>(seed)));
        // Redrawn because line_ is now set, which makes the tick boxes read-only.
        for (std::size_t row = 0; row < queue_.size(); ++row) ShowRow(static_cast<int>(row), queue_[row]);
    }
    // Needed for a kept run too, as the automatic box can be changed while no worker is running.
    line_->SetWaiting(waiting);
    stopping_ = false;
    note_->clear();
    summary_->clear();
    // The handlers run in this window's thread. Those for showing, progress, items and rows are
    // queued and the worker goes on; the ones for the foreign device, the record and the check
    // hold it until they return, so a result can travel back.
    LineWorker::Handlers handlers;
    handlers.show = [this](LinePhase phase, const LineItem& item) { OnShow(phase, item); };
    handlers.writeProgress = [this](int sent, int total) { OnWriteProgress(sent, total); };
    handlers.itemChanged = [this](std::size_t index, const LineItem& item) { OnItemChanged(index, item); };
    handlers.rowAdded = [this](const LineReportRow& row) { OnRowAdded(row); };
    handlers.writeForeign = [this](const LineItem&, const std::string& text) { return AskForeign(text); };
    handlers.record = [this](const LineItem& item, std::uint16_t id, bool checkFollows) {
        return RecordCard(item, id, checkFollows);
    };
    handlers.recordCheck = [this](const LineItem& item, std::uint16_t id, CheckResult result,
                                  const std::vector<std::string>& fields) {
        emit checked(db_.RecordCheck(item.slot, id, result, fields));
    };
    worker_ = new LineWorker(*line_, factory_, now_, this, std::move(handlers));
    // The signal comes from the worker's thread, so OnEnded is queued to this window behind the
    // reports already sent. The last of them are therefore shown before the worker is deleted.
    connect(worker_, &QThread::finished, this, &LineWindow::OnEnded);
    worker_->start();
    UpdateButtons();
}

void LineWindow::StopClick() {
    if (worker_ == nullptr) return;
    // From here until OnEnded clears it, OnShow leaves the phase text alone, so the text set below
    // stays.
    stopping_ = true;
    line_->StopAfterDevice();
    // A worker asleep in WaitForOperator wakes only for an answer, so the request to the run is
    // not enough by itself.
    if (waitingForOperator_) worker_->Answer(OperatorAnswer::End);
    phase_->setText(QStringLiteral("Остановка после текущего прибора…"));
    UpdateButtons();
}

void LineWindow::SkipClick() {
    if (worker_ == nullptr) return;
    // Only a pending question can take an answer. Given at another moment, it would be kept and
    // settle the next question, so the run is told directly instead.
    if (waitingForOperator_) {
        waitingForOperator_ = false;
        worker_->Answer(OperatorAnswer::Skip);
    } else {
        line_->SkipCard();
    }
    UpdateButtons();
}

void LineWindow::RetryClick() {
    // The order of the tests matters: RetryFailed changes the run's items, so it is reached only
    // when no worker is using them. Zero means there is nothing to repeat.
    if (worker_ != nullptr || !line_ || line_->RetryFailed() == 0) return;
    queue_ = line_->Items();
    for (std::size_t row = 0; row < queue_.size(); ++row) ShowRow(static_cast<int>(row), queue_[row]);
    StartClick();
}

void LineWindow::ReportClick() {
    const QString name = prompts_.saveFileName(QString::fromUtf8(kReportDialogTitle), QStringLiteral("LineReport.pdf"),
                                               QString::fromUtf8(kReportFilter));
    if (name.isEmpty()) return;
    const std::filesystem::path path(name.toStdString());
    const std::vector<LineReportRow> rows = reportRows();
    // The ending of the name picks the format, not the filter chosen in the dialog: "a.CSV" is
    // written as CSV, "a.pdf" and plain "a" as PDF.
    if (name.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        if (!WriteLineReportCsv(path, rows))
            prompts_.message(QString::fromUtf8(kErrorCaption), QString::fromUtf8(kDiskWriteError));
        return;
    }
    PrintOptions options;
    options.printedAt = now_();
    WritePdfFile(path, LineReportPdf(rows, summary_->text(), options),
                 [this](const std::string& caption, const std::string& text) {
                     prompts_.message(Utf8(caption), Utf8(text));
                 });
}

void LineWindow::OnShow(LinePhase phase, const LineItem& item) {
    activity_ = Utf8(LineActivityTitle(phase));
    if (phase != LinePhase::Writing) progress_->hide();
    if (stopping_) return;
    waitingForOperator_ = phase == LinePhase::WaitingForOperator;
    waitingForDevice_ =
        phase == LinePhase::WaitingForDevice || phase == LinePhase::NoDevice || phase == LinePhase::WaitingForRemoval;
    phase_->setText(Utf8(LinePhaseText(phase, item)));
    if (phase == LinePhase::Writing) {
        // A range of 0 to 1 at value 0 draws an empty bar, whereas a range of 0 to 0 would turn it
        // into a busy indicator. The real total arrives with OnWriteProgress.
        progress_->setRange(0, 1);
        progress_->setValue(0);
        progress_->show();
    }
    // The report carries a copy of the item without its row, so the row is found by slot. With no
    // match currentRow_ becomes -1 and no row is marked.
    const auto found = std::find_if(queue_.begin(), queue_.end(),
                                    [&item](const LineItem& queued) { return queued.slot == item.slot; });
    const int previous = currentRow_;
    currentRow_ = found == queue_.end() ? -1 : static_cast<int>(found - queue_.begin());
    // Redrawn after currentRow_ has moved on, so the former row loses its bold type and shows its
    // status again.
    if (previous >= 0 && previous != currentRow_) ShowRow(previous, queue_[static_cast<std::size_t>(previous)]);
    if (currentRow_ >= 0) {
        ShowRow(currentRow_, queue_[static_cast<std::size_t>(currentRow_)]);
        table_->scrollToItem(table_->item(currentRow_, kCode));
    }
    UpdateButtons();
}

void LineWindow::OnWriteProgress(int sent, int total) {
    progress_->setRange(0, total);
    // QProgressBar ignores a value beyond its range, so an overshoot is cut to the total: 130 sent
    // of 128 shows a full bar.
    progress_->setValue(std::min(sent, total));
}

void LineWindow::OnItemChanged(std::size_t index, const LineItem& item) {
    if (index >= queue_.size()) return;
    queue_[index] = item;
    // The card has its result: what was done with its device is over.
    if (static_cast<int>(index) == currentRow_) activity_.clear();
    ShowRow(static_cast<int>(index), item);
}

void LineWindow::OnRowAdded(const LineReportRow& row) {
    rows_.push_back(row);
    QString text = QString::number(row.code) + QStringLiteral(": ") + Utf8(LineStatusTitle(row.status));
    if (!row.message.empty()) text += QStringLiteral(" — ") + Utf8(row.message);
    if (row.status == LineStatus::Foreign) {
        text += automatic_->isChecked()
                    ? QStringLiteral(". Прибор не записан; отключите его и подключите другой.")
                    : QStringLiteral(". Прибор не записан; подключите другой или пропустите карточку.");
    }
    note_->setText(text);
}

bool LineWindow::AskForeign(const std::string& text) {
    // Nobody answers a question in the automatic mode, nor while the line ends.
    if (closing_ || stopping_ || line_->Options().waiting == LineWaiting::Automatic) return false;
    // The worker is held in its hand-over until this returns, so the device stays untouched while
    // the operator decides.
    return prompts_.confirm(QString::fromUtf8(kForeignQuestionCaption),
                            Utf8(text) + QStringLiteral(".\n\nЗаписать карточку в этот прибор?"),
                            QStringLiteral("Записать"), QStringLiteral("Отмена"));
}

std::string LineWindow::RecordCard(const LineItem& item, std::uint16_t newProgId, bool checkFollows) {
    // Stamped before the save, so that the saved card carries the new ID. The signal goes out
    // whether or not the save then succeeds.
    emit programmed(db_.StampProgrammed(item.slot, newProgId, now_(), checkFollows));
    const bool saved = db_.Save(
        [this](const std::string& caption, const std::string& text) { prompts_.message(Utf8(caption), Utf8(text)); });
    if (saved) return {};
    // An empty result means saved; this text goes back to the run instead, with the ID that is now
    // in the device but not on the disk.
    return "Прибор запрограммирован, но карточка не сохранена; ID в приборе: " + ProgIdText(newProgId);
}

void LineWindow::OnEnded() {
    if (worker_ == nullptr) return;
    // The signal is emitted shortly before the thread has really ended, and deleting a QThread
    // that still runs aborts the program. After the wait, line_ can also be read here without a
    // race.
    worker_->wait();
    const LineEnd end = worker_->End();
    delete worker_;
    worker_ = nullptr;
    queue_ = line_->Items();
    rows_ = line_->Rows();
    const int previous = currentRow_;
    // Reset before the row is redrawn, so that it appears without bold type or activity, in its
    // final state.
    currentRow_ = -1;
    activity_.clear();
    progress_->hide();
    if (previous >= 0 && previous < static_cast<int>(queue_.size()))
        ShowRow(previous, queue_[static_cast<std::size_t>(previous)]);
    waitingForOperator_ = waitingForDevice_ = stopping_ = false;
    phase_->setText(Utf8(EndText(end)));
    summary_->setText(Utf8(LineSummaryText(queue_, rows_)));
    UpdateButtons();
    // Set only while EndLine is waiting in its loop.
    if (endLoop_ != nullptr) endLoop_->quit();
}

// Waits in an event loop and not in QThread::wait: the worker may be blocked until this thread
// serves its hand-over, and each would then wait for the other.
void LineWindow::EndLine() {
    if (worker_ == nullptr) return;
    line_->StopNow();
    // Wakes a worker that is asleep on the operator's question.
    worker_->Answer(OperatorAnswer::End);
    // OnEnded comes through this loop once the thread has finished.
    while (worker_ != nullptr) {
        QEventLoop loop;
        endLoop_ = &loop;
        loop.exec();
        endLoop_ = nullptr;
    }
}

// Escape leads here even while the Close button is disabled by a running line. If the line has
// already been ended, EndLine returns at once.
void LineWindow::reject() {
    closing_ = true;
    EndLine();
    QDialog::reject();
}

void LineWindow::closeEvent(QCloseEvent* event) {
    closing_ = true;
    EndLine();
    QDialog::closeEvent(event);
}

// The button states depend on flags, queue_ and worker_ together, so a handler that changes one of
// them calls this afterwards.
void LineWindow::UpdateButtons() {
    const bool started = line_ != nullptr;
    const bool running = worker_ != nullptr;
    const bool anyWaiting = std::any_of(queue_.begin(), queue_.end(), [](const LineItem& item) {
        return item.included && item.status == LineStatus::Waiting;
    });
    // A device that differed from its card counts as failed here, so it too can be repeated.
    const bool anyFailed = std::any_of(queue_.begin(), queue_.end(), [](const LineItem& item) {
        return item.included && (item.status == LineStatus::Failed || item.status == LineStatus::Differs);
    });
    const bool editable = !started && devicesRead_;
    staleSource_->setEnabled(editable);
    selectedSource_->setEnabled(editable && anySelected_);
    up_->setEnabled(editable && !queue_.empty());
    down_->setEnabled(editable && !queue_.empty());
    automatic_->setEnabled(!running);
    start_->setEnabled(!running && anyWaiting && devicesRead_);
    attached_->setEnabled(running && waitingForOperator_ && !stopping_);
    // Skipping is also open while the line waits for a device to appear or be removed, where
    // SkipClick speaks to the run and not to the worker.
    skip_->setEnabled(running && (waitingForOperator_ || waitingForDevice_) && !stopping_);
    stop_->setEnabled(running && !stopping_);
    retry_->setEnabled(!running && started && anyFailed);
    report_->setEnabled(!running && started);
    close_->setEnabled(!running);
}
