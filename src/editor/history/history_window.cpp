/*
 * Shows a card's journal entries and how the card differs from its programmed version, and lets
 * the operator pick an entry to restore. The constructor builds the widgets and starts a thread
 * that reads the journal; when it finishes, ShowHistory takes the result on the window's thread
 * and fills both lists. The secrets check box refills them from the kept history without reading
 * again. Rows carry their entry's index as user data, which leads from a selected row back to its
 * entry. Restoring leaves the chosen version in choice_ and accepts the dialog.
 */
#include "editor/history/history_window.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "db/card/card_fields.h"
#include "db/card/card_json.h"
#include "db/card/day_count.h"
#include "db/history/device_state.h"
#include "db/history/history_versions.h"
#include "db/card/read_back_check.h"
#include "locale/date_text.h"

namespace {

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The journal's time in the regional form of every date in the program.
QString TimeShown(const std::string& iso) {
    // A time with a UTC mark or offset is converted to local time; text that Qt cannot parse is
    // returned as it stands in the journal.
    const QDateTime t = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate).toLocalTime();
    if (!t.isValid()) return QString::fromStdString(iso);
    const double days = DayCountFromLocal(
        {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second(), 0});
    return DayCountText(days);
}

bool IsSecret(const std::string& name) {
    // The lookup gives null for a name the field table does not have, so the pointer is tested
    // before use.
    const CardField* field = FindCardField(name);
    return field != nullptr && IsSecretField(*field);
}

QString ValueShown(const std::string& field, const HistoryJson& value, bool secret) {
    if (value.is_null()) return {};
    // Programming IDs read as everywhere in the window: four hexadecimal digits.
    if (IsProgIdField(field) && value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFF)
        return QString::fromStdString(ProgIdText(value.get<std::uint16_t>()));
    // dump() gives the JSON form, such as 12 or true. Strings are handled separately because
    // dump() would put quotes around them.
    if (!value.is_string()) return QString::fromStdString(value.dump());
    const QString text = QString::fromStdString(value.get<std::string>());
    // An empty secret stays empty instead of masked, so the operator can tell a missing value from
    // a hidden one.
    return secret && !text.isEmpty() ? Utf8(kSecretMask) : text;
}

QString FieldTitle(const FieldChange& change) {
    // The field table's title comes first; the title kept in the change serves for names the table
    // does not have.
    const CardField* field = FindCardField(change.field);
    return field != nullptr ? Utf8(field->title) : QString::fromStdString(change.title);
}

QString ActionShown(const HistoryEntry& entry) {
    QString text = QString::fromStdString(HistoryActionTitle(entry.action));
    if (entry.id) text += QStringLiteral(", ID ") + QString::fromStdString(ProgIdText(*entry.id));
    // Just the file name is shown here; FillEntries puts the full path in the tool tip.
    if (!entry.file.empty())
        text +=
            QStringLiteral(", файл ") + QString::fromStdString(std::filesystem::path(entry.file).filename().string());
    if (!entry.restoredFrom.empty()) text += QStringLiteral(" записи от ") + TimeShown(entry.restoredFrom);
    return text;
}

QString CardValueShown(const SettingsEntry_v20& card, const CardField& field, bool showSecrets) {
    const QString text = QString::fromStdString(FieldShown(card, field));
    // The same masking rule as in ValueShown, for a value read from a card instead of the journal.
    return IsSecretField(field) && !showSecrets && !text.isEmpty() ? Utf8(kSecretMask) : text;
}

// The order must match the header labels set in the constructor. FillEntries also loops from kWhen
// to kWhat to make the entry's own columns bold, so these three must stay adjacent.
enum Column { kWhen, kWho, kWhat, kField, kBefore, kAfter };

// A value as shown, read whole in its tool tip where the column cuts it short.
void SetCell(QTreeWidgetItem& row, int column, const QString& text) {
    row.setText(column, text);
    row.setToolTip(column, text);
}

}  // namespace

HistoryWindow::HistoryWindow(const std::filesystem::path& journal, const SettingsEntry_v20& current, QWidget* parent)
    : QDialog(parent), current_(current) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(Utf8(kHistoryCaption) + QStringLiteral(" — код УО %1").arg(current.KodUoo));
    setModal(true);
    resize(1060, 560);

    summary_ = new QLabel(QStringLiteral("Чтение журнала…"), this);
    summary_->setObjectName(QStringLiteral("HistorySummary"));
    summary_->setWordWrap(true);

    entries_ = new QTreeWidget(this);
    entries_->setObjectName(QStringLiteral("HistoryEntries"));
    entries_->setHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Пользователь"), QStringLiteral("Действие"),
                               QStringLiteral("Поле"), QStringLiteral("Было"), QStringLiteral("Стало")});
    // Field rows are top-level items like their headings, so there are no branches to expand.
    entries_->setRootIsDecorated(false);
    // Lets the view measure one row instead of all of them, which matters with a long journal; it
    // requires that rows do not differ in height.
    entries_->setUniformRowHeights(true);
    entries_->setAlternatingRowColors(true);
    // The entry's own columns are bold; the longest date and action fit whole.
    QFont bold = entries_->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int margin = 3 * metrics.averageCharWidth();
    entries_->setColumnWidth(kWhen, metrics.horizontalAdvance(QStringLiteral("28.12.2026 22:58:58")) + margin);
    entries_->setColumnWidth(kWho, 110);
    entries_->setColumnWidth(kWhat, metrics.horizontalAdvance(QStringLiteral("Программирование, ID 8B8B")) + margin);
    entries_->setColumnWidth(kField, 235);
    entries_->setColumnWidth(kBefore, 135);

    showSecrets_ = new QCheckBox(Utf8(kShowSecretsText), this);
    showSecrets_->setObjectName(QStringLiteral("ShowSecrets"));

    auto* sinceBox = new QGroupBox(Utf8(kSinceProgrammedTitle), this);
    sinceBox->setObjectName(QStringLiteral("SinceProgrammed"));
    since_ = new QTreeWidget(sinceBox);
    since_->setObjectName(QStringLiteral("SinceProgrammedList"));
    since_->setHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Запрограммировано"), QStringLiteral("Сейчас")});
    since_->setRootIsDecorated(false);
    since_->setColumnWidth(0, 300);
    since_->setColumnWidth(1, 250);
    sinceNote_ = new QLabel(sinceBox);
    sinceNote_->setObjectName(QStringLiteral("SinceProgrammedNote"));
    sinceNote_->setWordWrap(true);
    auto* sinceLayout = new QVBoxLayout(sinceBox);
    sinceLayout->addWidget(sinceNote_);
    sinceLayout->addWidget(since_);

    restore_ = new QPushButton(QStringLiteral("Восстановить"), this);
    restore_->setObjectName(QStringLiteral("RestoreBtn"));
    restore_->setToolTip(QStringLiteral("Загрузить эту версию карточки в режим редактирования"));
    // Stays off until the history is loaded and a row is current; the selection handler and
    // FillEntries switch it.
    restore_->setEnabled(false);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(showSecrets_);
    buttons->addStretch();
    buttons->addWidget(restore_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(entries_, 3);
    layout->addWidget(sinceBox, 2);
    layout->addLayout(buttons);

    // The mask is written into the cell texts, so a change of the check box has to rebuild both
    // lists.
    connect(showSecrets_, &QCheckBox::toggled, this, [this] {
        FillEntries();
        FillSinceProgrammed();
    });
    connect(entries_, &QTreeWidget::currentItemChanged, this,
            [this] { restore_->setEnabled(loaded_ && SelectedEntry() >= 0); });
    connect(restore_, &QPushButton::clicked, this, &HistoryWindow::RestoreClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // The worker fills this object and the finished handler empties it; sharing keeps it alive for
    // both. The worker gets copies of the path and the code and touches no widget. No lock is
    // needed, because the handler runs after the read has ended.
    auto read = std::make_shared<CardHistory>();
    const std::uint32_t code = current.KodUoo;
    loader_ = QThread::create([journal, code, read] { *read = ReadCardHistory(journal, code); });
    // As a child the thread object is deleted with the window. The destructor waits first, since
    // destroying a QThread that is still running ends the program.
    loader_->setParent(this);
    // Connected before start(), or a very short read could finish unheard. With the window as
    // context, the handler runs on the window's thread, where widgets may be changed.
    connect(loader_, &QThread::finished, this, [this, read] { ShowHistory(std::move(*read)); });
    loader_->start();
}

// The read takes a moment at most; the thread must end before its result goes.
HistoryWindow::~HistoryWindow() { loader_->wait(); }

void HistoryWindow::ShowHistory(CardHistory history) {
    history_ = std::move(history);
    // Set before the two fills: FillEntries needs it to enable the restore button, and
    // FillSinceProgrammed needs it to tell "no programming entry" from "not read yet".
    loaded_ = true;
    QString summary = history_.entries.empty() ? QStringLiteral("В журнале нет записей об этой карточке.")
                                               : QStringLiteral("Записей: %1").arg(history_.entries.size());
    if (history_.skipped > 0)
        summary += QStringLiteral("  Пропущено повреждённых строк журнала: %1.").arg(history_.skipped);
    summary_->setText(summary);
    FillEntries();
    FillSinceProgrammed();
}

void HistoryWindow::FillEntries() {
    const bool showSecrets = showSecrets_->isChecked();
    // Taken before clear(), which destroys the current item. The entry is remembered, not the row:
    // if one of its field rows was current, the entry's heading row is selected after the refill.
    const int selected = SelectedEntry();
    entries_->clear();
    for (std::size_t i = 0; i < history_.entries.size(); ++i) {
        const HistoryEntry& entry = history_.entries[i];
        // Constructing an item with the tree as parent appends it, so rows appear in the order
        // they are made here.
        auto* head = new QTreeWidgetItem(entries_);
        // Each row of an entry carries this index, its field rows included, so that SelectedEntry
        // works from whichever row is current.
        head->setData(kWhen, Qt::UserRole, static_cast<int>(i));
        head->setText(kWhen, TimeShown(entry.stamp.time));
        head->setText(kWho, QString::fromStdString(entry.stamp.user + "@" + entry.stamp.host));
        head->setToolTip(kWho, head->text(kWho));
        head->setText(kWhat, ActionShown(entry));
        head->setToolTip(kWhat, QString::fromStdString(entry.file.empty() ? entry.stamp.time : entry.file));
        QFont bold = head->font(kWhen);
        bold.setBold(true);
        for (int column = kWhen; column <= kWhat; ++column) head->setFont(column, bold);
        // A new card's values, or a removed one's, follow their heading once, in the
        // column of the side that holds them; a change shares the entry's row and
        // the rest follow beneath it.
        QTreeWidgetItem* row = head;
        // `row` is where the next change is written, and null means that a new row must be made
        // first. A check, a created card and a removed card use the heading's field column for
        // their own words, so they set it to null. Three changes to an existing card therefore
        // take three rows, while a created card with three values takes four.
        if (entry.action == HistoryActionKey(HistoryAction::Check)) {
            // The outcome heads the entry; the fields that differed follow, one a row.
            head->setText(kField, Utf8(CheckOutcomeWords(entry.check.value_or(CheckResult::Unread))));
            head->setToolTip(kField, QString::fromStdString(CheckOutcomeText(entry, true)));
            head->setFont(kField, bold);
            for (const std::string& name : entry.checkFields) {
                auto* field = new QTreeWidgetItem(entries_);
                field->setData(kWhen, Qt::UserRole, static_cast<int>(i));
                const CardField* known = FindCardField(name);
                field->setText(kField, known != nullptr ? Utf8(known->title) : QString::fromStdString(name));
                field->setToolTip(kField, QString::fromStdString(name));
            }
            row = nullptr;
        } else if (entry.form != ChangeForm::Changed) {
            head->setText(kField, Utf8(entry.form == ChangeForm::Created ? kCreatedText : kRemovedText));
            head->setFont(kField, bold);
            row = nullptr;
        }
        for (const FieldChange& change : entry.changes) {
            if (row == nullptr) {
                row = new QTreeWidgetItem(entries_);
                row->setData(kWhen, Qt::UserRole, static_cast<int>(i));
            }
            const bool secret = IsSecret(change.field) && !showSecrets;
            row->setText(kField, FieldTitle(change));
            row->setToolTip(kField, QString::fromStdString(change.field));
            // A created card has no earlier value and a removed one no later value, so the cell on
            // that side is left blank.
            if (entry.form != ChangeForm::Created)
                SetCell(*row, kBefore, ValueShown(change.field, change.before, secret));
            if (entry.form != ChangeForm::Removed)
                SetCell(*row, kAfter, ValueShown(change.field, change.after, secret));
            row = nullptr;
        }
        if (static_cast<int>(i) == selected) head->setSelected(true);
    }
    // Nothing is chosen for the operator: a restore names its entry on purpose.
    QTreeWidgetItem* chosen = entries_->selectedItems().isEmpty() ? nullptr : entries_->selectedItems().front();
    // With no entry to bring back this makes no row current, so SelectedEntry returns -1.
    entries_->setCurrentItem(chosen);
    // Set here as well, because currentItemChanged is not emitted when no row was current before
    // and none is now.
    restore_->setEnabled(loaded_ && chosen != nullptr);
}

void HistoryWindow::FillSinceProgrammed() {
    since_->clear();
    // Picks the programming and check entries that the device's state is judged by; `program` is
    // null when the journal holds no programming entry for this code.
    const StateEntryRefs entries = StateEntriesOf(history_.entries, current_.KodUoo);
    const DeviceRecord record = DeviceRecordOf(entries.program, entries.check);
    // A device that did not match its card when checked is told first, as `diff` tells it.
    QString failed;
    // The failure text is kept apart and put before whichever note follows, so the early returns
    // below still report it.
    if (DeviceStatusOf(current_, &record).state == DeviceState::VerifyFailed) {
        const DeviceCheck check = FailedCheckOf(record);
        failed = QString::fromStdString(FailedCheckText(check, TimeShown(check.time).toStdString(), true)) +
                 QStringLiteral(".\n");
    }
    const HistoryEntry* program = entries.program;
    if (program == nullptr) {
        // The check box can be toggled while the journal is still being read; the note then stays
        // blank instead of claiming that there is no programming entry.
        sinceNote_->setText(loaded_ ? failed + Utf8(kNoProgramEntryText) : QString());
        return;
    }
    // The comparison holds only against the run the card itself records as its last. If the
    // journal's entry is from another run, the list stays empty and the note names both IDs; an
    // entry without an ID counts as 0.
    if (!RecordsLastRun(current_, program->id.value_or(0), program->stamp.time)) {
        sinceNote_->setText(failed + QStringLiteral("Карточка запрограммирована (ID %1) позже последней записи о "
                                                    "программировании в журнале (ID %2).")
                                         .arg(QString::fromStdString(ProgIdText(current_.ProgID)),
                                              QString::fromStdString(ProgIdText(program->id.value_or(0)))));
        return;
    }
    const bool showSecrets = showSecrets_->isChecked();
    // Reuses the read-back comparison with the programmed version in the device's place. So
    // check.device fills the "programmed" column and check.expected the "now" column, and swapping
    // the arguments would swap the columns.
    const ReadBackCheck check = CheckSinceProgrammed(ProgrammedCard(*program), current_);
    for (const CardField* field : check.fields) {
        auto* row = new QTreeWidgetItem(since_);
        row->setText(0, Utf8(field->title));
        row->setToolTip(0, Utf8(field->name));
        SetCell(*row, 1, CardValueShown(check.device, *field, showSecrets));
        SetCell(*row, 2, CardValueShown(check.expected, *field, showSecrets));
    }
    // The generation is compared apart from check.fields and so gets its own row. Its title is
    // read straight from the lookup, which requires the field table to keep an entry named
    // Version.
    if (check.GenerationDiffers()) {
        auto* row = new QTreeWidgetItem(since_);
        row->setText(0, Utf8(FindCardField("Version")->title));
        row->setText(1, QString::number(check.deviceGeneration));
        row->setText(2, QString::number(check.cardGeneration));
    }
    const QString when = TimeShown(program->stamp.time);
    // The two-argument arg() fills %1 and %2 in one pass, which leaves %3 for the count.
    sinceNote_->setText(failed + (check.Equal()
                                      ? Utf8(kNothingSinceProgrammedText) + QStringLiteral(" Программирование: ") + when
                                      : QStringLiteral("Программирование: %1, ID %2; отличается полей: %3.")
                                            .arg(when, QString::fromStdString(ProgIdText(program->id.value_or(0))))
                                            .arg(check.Count())));
}

int HistoryWindow::SelectedEntry() const {
    // Reads the current item, not the selection, so callers that rebuild the list must set the
    // current item too. The result is an index into history_.entries, or -1 when no row is
    // current.
    const QTreeWidgetItem* item = entries_->currentItem();
    return item != nullptr ? item->data(kWhen, Qt::UserRole).toInt() : -1;
}

void HistoryWindow::RestoreClick() {
    const int index = SelectedEntry();
    // Repeats the button's enabling condition, so that the index below is valid even if the slot
    // is reached another way.
    if (!loaded_ || index < 0) return;
    const auto at = static_cast<std::size_t>(index);
    // Stored before accept(), which signals that the dialog has its result. The entry's time goes
    // along with the card version as the journal wrote it, not in the regional form.
    choice_ = RestoreChoice{CardVersion(history_.entries, at, current_), history_.entries[at].stamp.time};
    accept();
}
