/*
 * Builds the main window around one card database, from a local file or a server session, and ties
 * the card list to the card shown below it. Both public constructors go through the private one,
 * which lays out and connects the controls, and then call ShowDatabase to fill them. A change of
 * row passes through SetsGridClick, which updates the search position, the stale filter and the
 * shown card together. The change journal is read on a thread of its own, and its result reaches
 * the list's marks later.
 */
#include "editor/main_window/tform1.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "db/storage/card_file.h"
#include "editor/card_form/card_controls.h"
#include "editor/main_window/card_list_growth.h"
#include "editor/main_window/card_list_model.h"
#include "editor/card_form/cp1251_validator.h"
#include "editor/card_form/device_settings_form.h"
#include "editor/shared/program_icon.h"
#include "editor/shared/prompts.h"
#include "editor/card_form/shown_text.h"
#include "editor/main_window/stale_filter.h"
#include "editor/main_window/tform1_controls.h"
#include "editor/main_window/window_size_setting.h"
#include "ui_device_settings_form.h"
#include "ui_tform1.h"

namespace {

// The first size serves three purposes: the starting size, the minimum size and the base from
// which CardListGrowth measures growth.
constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 581;
constexpr int kColumnWidths[kCardListColumns] = {64, 76, 94, 388, 165, 200};
constexpr int kRowHeight = 20;
// Rows shown at the first size. A window 645 high has 64 pixels more than 581, which gives 60
// whole-row pixels, so 8 rows show.
constexpr int kVisibleRows = 5;
// These two index kColumnWidths and must follow the model's column order.
constexpr int kCodeColumn = 1;
constexpr int kObjectColumn = 3;
// The longest code a card can hold.
constexpr const char* kWidestCode = "4294967295";

// Collects controls by their numbered object names: prefix "Mask" with N = 4 gives Mask1 to Mask4.
// A control renamed in the form is not found, which a debug build catches at the assert.
template <std::size_t N>
std::array<QLineEdit*, N> Boxes(QWidget* root, const QString& prefix, int first = 1) {
    std::array<QLineEdit*, N> boxes{};
    for (std::size_t i = 0; i < N; ++i) {
        boxes[i] = root->findChild<QLineEdit*>(prefix + QString::number(first + int(i)));
        Q_ASSERT(boxes[i]);
    }
    return boxes;
}

// Whole rows only, so a click on the lowest visible row hits it; the header is
// one row high. The code column holds a ten-digit code; the last column gives
// up what it needs, so the six columns still fill the list as laid out.
void SizeCardList(QTableView* grid) {
    grid->horizontalHeader()->setFixedHeight(kRowHeight);
    // The frame's two edges plus 20 * (1 + 5) = 120 pixels for the header and five rows.
    grid->resize(grid->width(), 2 * grid->frameWidth() + kRowHeight * (1 + kVisibleRows));
    // The same margin Qt's styles leave on either side of an item's text.
    const int textMargin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const int gridLine = 1;
    const int codeWidth =
        std::max(kColumnWidths[kCodeColumn],
                 grid->fontMetrics().horizontalAdvance(QLatin1String(kWidestCode)) + 2 * textMargin + gridLine);
    for (int column = 0; column < kCardListColumns; ++column) grid->setColumnWidth(column, kColumnWidths[column]);
    grid->setColumnWidth(kCodeColumn, codeWidth);
    const int last = kCardListColumns - 1;
    // If the code column needs 90 pixels instead of 76, the last column shrinks from 200 to 186
    // and the sum stays the same.
    grid->setColumnWidth(last, kColumnWidths[last] - (codeWidth - kColumnWidths[kCodeColumn]));
}

}  // namespace

// Opens the database in the working directory and throws CardFileError when it may not be written
// or another program holds it. Both tests come before ShowDatabase, so no card is loaded from a
// database this window cannot own. The delegated constructor has finished by then, so a throw here
// still runs the destructor.
TForm1::TForm1(Prompts& prompts, Clock now, QWidget* parent)
    : TForm1(prompts, std::make_unique<CardDatabase>(std::filesystem::current_path() / kDatabaseFileName),
             std::move(now), parent) {
    // One writer at a time: the window holds its database for as long as it runs.
    if (const std::optional<std::string> refused = db_->WriteRefusedText()) throw CardFileError(*refused);
    if (db_->Lock() == WriterLock::Status::HeldElsewhere) throw CardFileError(db_->LockedText());
    ShowDatabase(true);
}

TForm1::TForm1(Prompts& prompts, ServerSession session, Clock now, QWidget* parent)
    : TForm1(prompts, std::move(session.db), std::move(now), parent) {
    // The cast holds because db_ was moved in from session.db, which has this type.
    serverDb_ = static_cast<ServerCardDatabase*>(db_.get());
    serverConninfo_ = session.conninfo;
    ConnectServer(std::move(session.listener));
    // The cards were read when the session was opened, so they are shown without loading.
    ShowDatabase(false);
}

// Shared by both ways of opening. It builds and connects the window but shows no card, so the
// calling constructor must end with ShowDatabase.
TForm1::TForm1(Prompts& prompts, std::unique_ptr<CardDatabase> db, Clock now, QWidget* parent)
    : QMainWindow(parent),
      prompts_(prompts),
      now_(std::move(now)),
      ui_(std::make_unique<Ui::TForm1>()),
      c_(std::make_unique<Controls>()),
      db_(std::move(db)) {
    ui_->setupUi(this);
    settings_ = ui_->settings;
    // Panel1 is raised second and so lies above the settings form where the two overlap.
    settings_->raise();
    ui_->Panel1->raise();

    QString caption = windowTitle();
    // The 7 in the replacement is the length of "VERSION"; a title without that word stays as it
    // is.
    const qsizetype at = caption.indexOf(QLatin1String("VERSION"));
    if (at >= 0) caption.replace(at, 7, QString::fromUtf8(kProgramVersion));
    setWindowTitle(caption);
    setWindowIcon(ProgramIcon());

    // The first size is also the smallest; what the operator adds goes to the card list.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(kClientWidth, kClientHeight);
    resize(kClientWidth, kClientHeight);

    ui_->Image1->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(24, 24));
    ui_->SpeedButton3->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));

    QWidget* root = this;
    c_->GateIP1 = Boxes<4>(root, "GateIP1_");
    c_->GateIP2 = Boxes<4>(root, "GateIP2_");
    c_->Mask = Boxes<4>(root, "Mask");
    c_->IPLoc = Boxes<4>(root, "IPLoc");
    c_->IPRem1 = Boxes<4>(root, "IPRem1_");
    c_->IPRem2 = Boxes<4>(root, "IPRem2_");
    c_->Ip1Gsm = Boxes<4>(root, "Ip1GsmEdit_");
    c_->Ip2Gsm = Boxes<4>(root, "Ip2GsmEdit_");
    c_->Mac = Boxes<6>(root, "Mac");
    Ui::DeviceSettingsForm& d = dev();
    c_->Cord = {d.Cord1, d.Cord2, d.Cord3, d.Cord4, d.Cord5, d.Cord6};
    c_->Relay = {d.RelayComboBox1, d.RelayComboBox2};
    // One field name can stand for several boxes, so each SIM's boxes are gathered into one flat
    // list.
    for (std::size_t sim = 0; sim < 2; ++sim)
        for (std::string_view field : kSimFields[sim])
            for (QLineEdit* box : FieldBoxes(centralWidget(), field)) c_->SimFields[sim].push_back(box);
    c_->BalanceFields = {d.balCritical, d.balCodeSim1, d.balCodeSim2, d.balPhoneSim1, d.balPhoneSim2};

    InstallCp1251Validators(this);
    RememberTypingLimits(this);

    // The model keeps a reference to this table. It sees later changes to the cards but shows them
    // only after a refresh.
    model_ = new CardListModel(db_->cards, this);
    QTableView* grid = ui_->SetsGrid;
    grid->setModel(model_);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be selected for the programming line; the current row is the card shown.
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    // Fixed rows of kRowHeight are what the whole-row sums in SizeCardList and CardListGrowth rely
    // on.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Must come before CardListGrowth is made, which takes the list's present geometry and column
    // width as its starting point.
    SizeCardList(grid);
    growth_ = std::make_unique<CardListGrowth>(grid, kObjectColumn, kRowHeight,
                                               std::vector<QWidget*>{ui_->GroupBox1, ui_->settings, ui_->HistoryBtn,
                                                                     ui_->Panel1},
                                               QSize(kClientWidth, kClientHeight));
    const std::optional<WindowSizeSetting> remembered = RememberedWindowSize();
    // A remembered size below the minimum is raised in that direction alone: 900 by 700 becomes
    // 1024 by 700.
    if (remembered) resize(remembered->size.expandedTo(minimumSize()));
    // Placed after the size is settled, because rect().center() is half of the window's own size.
    // A width of 1024 on a screen with 1920 free puts the left edge at 448.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Last: a move or a resize ends the maximised state.
    if (remembered && remembered->maximized) setWindowState(windowState() | Qt::WindowMaximized);
    // Needed before ShowDatabase, whose first SelectRow ends in staleFilter_->KeepRow.
    staleFilter_ = new StaleFilter(ui_->StaleFilterBox, grid, model_, this);

    ConnectHandlers();
    // Makes the menu and the timer before the calls below attach their handlers to them.
    CreateMenuAndTimer();
    ConnectDeviceRuns();
    ConnectDatabaseMenu();
    ConnectHistory();
    ConnectPrinting();
    ConnectLine();
}

// With `load` the cards are read from the database's file; without it, those already in memory are
// shown. Either way row 1 is selected, the editing controls are disabled and the journal is read
// in the background.
void TForm1::ShowDatabase(bool load) {
    Ui::DeviceSettingsForm& d = dev();
    // No slot matches -1, so SetsGridClick takes row 1 as a change and shows its card even if slot
    // 0 was the selected one before.
    selectedSlot_ = -1;
    if (load) {
        db_->templ = EmptyCard();
        FillCardList();
    } else {
        model_->RefreshAll();
        SelectRow(1);
    }
    ReadProgrammedDevices();

    ui_->GroupBox1->setEnabled(false);
    settings_->core()->setEnabled(false);
    d.MainGSM_Sheet->setEnabled(false);
    d.Add_GSM_Sheet->setEnabled(false);
    d.BalanceSheet->setEnabled(false);
    // The pages are disabled one by one rather than through the tab widget, so this loop leaves
    // the tab bar as it is.
    for (int page = 0; page < d.PageControl2->count(); ++page) d.PageControl2->widget(page)->setEnabled(false);
}

// A window destroyed without being closed still ends its runs first, and
// the journal's reader before its result goes.
TForm1::~TForm1() {
    EndRuns();
    // Still null if a constructor threw before ShowDatabase. Otherwise the thread must have ended
    // before the window that owns it goes.
    if (devicesReader_ != nullptr) devicesReader_->wait();
}

Ui::DeviceSettingsForm& TForm1::dev() { return settings_->ui(); }

void TForm1::ConnectHandlers() {
    Ui::DeviceSettingsForm& d = dev();
    // The first signal also covers moves by keyboard, the second a click on the row that is
    // already current. When one click sends both, the second call finds the slot unchanged and
    // does not show the card again.
    connect(ui_->SetsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { SetsGridClick(); });
    connect(ui_->SetsGrid, &QTableView::clicked, this, [this] { SetsGridClick(); });
    connect(ui_->BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(ui_->BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(ui_->BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(ui_->ExitBtn, &QPushButton::clicked, this, &TForm1::ExitBtnClick);

    // `toggled` also fires when code changes a box, so these handlers must cope with that. The
    // combo boxes below use `activated`, which is sent for the operator's choice and not for a
    // change made by code.
    connect(d.UseSim1, &QCheckBox::toggled, this, &TForm1::UseSim1Click);
    connect(d.UseSim2, &QCheckBox::toggled, this, &TForm1::UseSim2Click);
    connect(d.balEnable, &QCheckBox::toggled, this, &TForm1::balEnableClick);
    connect(d.UseEthPriority, &QCheckBox::toggled, this, &TForm1::UseEthPriorityClick);
    connect(d.UseGsmPriority, &QCheckBox::toggled, this, &TForm1::UseGsmPriorityClick);
    // Each combo box is captured by its own connection, so one handler serves all of them and
    // knows which was used.
    for (QComboBox* cord : c_->Cord) connect(cord, &QComboBox::activated, this, [this, cord] { Cord1Change(cord); });
    connect(d.VersionCombo, &QComboBox::activated, this, &TForm1::VersionComboChange);
    for (QComboBox* relay : c_->Relay)
        connect(relay, &QComboBox::activated, this, [this, relay] { RelayComboBox1Change(relay); });
    connect(d.PageControl2, &QTabWidget::currentChanged, this, &TForm1::PageControl2Change);
    connect(d.SpeedButton2, &QPushButton::clicked, this, &TForm1::SpeedButton2Click);

    connect(ui_->SearchEdit, &QLineEdit::textChanged, this, &TForm1::SearchEditChange);
    connect(ui_->SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
    // The filter catches clicks, focus loss and raw keys in the search box, for which no signal is
    // connected here.
    ui_->SearchEdit->installEventFilter(this);
}

// The database menu and the progress timer; the database and device runs
// attach their handlers.
void TForm1::CreateMenuAndTimer() {
    auto* popup = dbActionsPopup = new QMenu(this);
    popup->setObjectName(QStringLiteral("dbActionsPopup"));
    // Gives an action its caption and an object name to find it by. No handler is attached here.
    auto addItem = [popup](const char* name, const char* caption) {
        QAction* action = popup->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromUtf8(name));
    };
    addItem("exportAction", "Экспорт...");
    addItem("N1", "Экспорт в CSV...");
    popup->addSeparator()->setObjectName(QStringLiteral("N2"));
    addItem("importAction", "Импорт...");
    addItem("mergeAction", "Слияние...");
    addItem("applyAction", "Загрузить карточки из файла...");
    popup->addSeparator()->setObjectName(QStringLiteral("N3"));
    addItem("visitsAction", "Список для выезда (PDF)...");
    addItem("lineAction", "Программирование по списку...");
    popup->addSeparator()->setObjectName(QStringLiteral("N4"));
    addItem("serverAction", "Подключение к серверу...");

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Ten ticks a second once running; it is not started here.
    Timer1->setInterval(100);
}

// Watches the search box without taking events from it: the base class decides the result, so the
// box still gets its clicks and keys. The key and focus handlers run before the box itself reacts.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->SearchEdit) {
        switch (event->type()) {
            case QEvent::MouseButtonRelease:
                // After the box has placed its cursor for the click.
                QTimer::singleShot(0, this, &TForm1::SearchEditClick);
                break;
            case QEvent::FocusOut: {
                // Leaving the box, not the window losing activation to a message box or menu.
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) SearchEditExit();
                break;
            }
            case QEvent::KeyPress: SearchEditKeyDown(static_cast<QKeyEvent*>(event)->key()); break;
            default: break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    // For a maximised window the size it returns to is kept, not the size of the screen. A window
    // of 1200 by 700 closed while maximised is remembered as 1200 by 700 and maximised.
    RememberWindowSize({isMaximized() ? normalGeometry().size() : size(), isMaximized()});
    event->accept();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    // Fit works from the whole size and not from the change, so repeated events for one size give
    // the same layout.
    QMainWindow::resizeEvent(event);
    // Sizes set while the window is being built come before the places are taken.
    if (growth_) growth_->Fit(size());
}

// The rows are refreshed even after a damaged load, so what could be read is already in the list
// when the message appears. The reset drops the current row, hence the selection comes last.
void TForm1::FillCardList() {
    const CardDatabase::LoadResult loaded = db_->Load();
    model_->RefreshAll();
    if (loaded == CardDatabase::LoadResult::Damaged) ReportDamagedDatabase();
    SelectRow(1);
}

void TForm1::ReadProgrammedDevices() {
    // One reader at a time: a journal that grows meanwhile is read again once it is done.
    if (devicesReader_ != nullptr && devicesReader_->isRunning()) {
        // However many requests arrive while a reader runs, they lead to one further read.
        devicesAgain_ = true;
        return;
    }
    if (devicesReader_ != nullptr) devicesReader_->deleteLater();
    // The thread and the `finished` handler share this result. The thread writes it and the
    // handler takes it after the reading is over, so it needs no lock.
    auto read = std::make_shared<ProgrammedDevices>();
    // Copied here so that the thread does not touch db_.
    const std::filesystem::path journal = db_->HistoryPath();
    devicesReader_ = QThread::create([journal, read] { *read = ProgrammedDevices::FromJournal(journal); });
    devicesReader_->setParent(this);
    // Connected before the start, so even a very short read cannot end unnoticed. With this window
    // as the context, the handler runs on its thread, where the model may be changed.
    connect(devicesReader_, &QThread::finished, this, [this, read] {
        model_->SetDevices(std::move(*read));
        // The flag is cleared before the new read begins, so a request made during that read is
        // noticed again.
        if (std::exchange(devicesAgain_, false)) ReadProgrammedDevices();
    });
    // Beside the window's own start, never ahead of it.
    devicesReader_->start(QThread::LowPriority);
}

// A damaged database file is kept aside before any save can replace it.
void TForm1::ReportDamagedDatabase() {
    // The file that failed, which is the legacy one when the database file is missing.
    const QString name = QString::fromStdString(db_->LoadedFrom().filename().string());
    // A value is the reason why the copy failed; no value means the damaged data was kept. The two
    // texts below differ because in the first case the next save loses nothing, while in the
    // second it overwrites the damaged data.
    const std::optional<std::string> error = db_->KeepDamagedCopy();
    QString text = QStringLiteral("Файл БД «%1» повреждён и не загружен полностью.\n").arg(name);
    if (!error)
        text += QStringLiteral("Он сохранён как «%1»; при следующем сохранении будет записана новая БД.")
                    .arg(QString::fromStdString(db_->DamagedCopyPath().filename().string()));
    else
        text += QStringLiteral(
                    "Сохранить его копию «%1.bad» не удалось (%2); при следующем сохранении он будет "
                    "перезаписан.")
                    .arg(name, QString::fromStdString(*error));
    prompts_.message(QStringLiteral("Внимание"), text);
}

// Needs a selected slot, that is selectedSlot_ of 0 or more. The card is shown explicitly because
// SelectRow returns to the same slot, and SetsGridClick does not show a card again when the slot
// is unchanged.
void TForm1::RefreshCardList() {
    model_->RefreshAll();
    SelectRow(selectedSlot_ + 1);
    ShowCard(db_->cards[selectedSlot_]);
}

// Takes a row counted from 1, so slot 0 is row 1. Any selection of several rows is replaced by
// this one.
void TForm1::SelectRow(int row) {
    QTableView* grid = ui_->SetsGrid;
    const QModelIndex index = model_->index(row - 1, 0);
    grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(index);
    // Called directly because setCurrentIndex sends no signal when the row is already current. If
    // it did send one, this second call changes nothing.
    SetsGridClick();
}

void TForm1::SetsGridClick() {
    const QModelIndex current = ui_->SetsGrid->currentIndex();
    if (!current.isValid()) return;
    const int row = current.row() + 1;
    // SearchRow counts from 1 and selectedSlot_ from 0: the fifth row of the list gives 5 and 4.
    SearchRow = row;
    // Done even when the slot is unchanged, so the current row stays visible under the filter.
    staleFilter_->KeepRow(row - 1);
    if (row - 1 != selectedSlot_) {
        selectedSlot_ = row - 1;
        ShowCard(db_->cards[selectedSlot_]);
    }
}

// The returned function holds a pointer to this window and must not be called after the window is
// gone.
ErrorReport TForm1::MessageReport() {
    return [this](const std::string& caption, const std::string& text) {
        prompts_.message(QString::fromStdString(caption), QString::fromStdString(text));
    };
}

// Problems that Save reports go to the operator as message boxes; the caller gets no result back.
void TForm1::SaveDatabase() { db_->Save(MessageReport()); }
