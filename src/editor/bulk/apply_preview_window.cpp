/*
 * Shows an ApplyPlan as a table and lets the operator accept or reject it; it writes nothing
 * itself. PreviewLines merges the plan's rows with its problems into one line per file row,
 * FillTable turns those lines into cells, and the constructor sets the summary and buttons from
 * the number of problems. The caller learns the answer from the dialog's result.
 */
#include "editor/bulk/apply_preview_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "db/bulk/apply_report.h"
#include "db/card/card_fields.h"
#include "db/card/message_line.h"
#include "editor/shared/program_icon.h"

namespace {

const QColor kProblemColour(0xff, 0xc0, 0xc0);
// Marks the rows with problems, whose notes wrap.
constexpr int kProblemRole = Qt::UserRole;

// One line of the table: a row of the file, or the file as a whole (row 0).
struct PreviewLine {
    int row = 0;
    QString code;
    QString action;
    QStringList problems;      // each on one line
    QStringList fullProblems;  // as the window's messages word them
    QStringList changes;
};

// Lines are gathered in a map keyed by file row, so a row's problems join its action and changes,
// and a problem whose row is not in the plan still gets a line of its own. The map yields
// ascending rows; lines with problems then move to the front. With rows 2, 3 and 5 and a problem
// in 3, the order is 3, 2, 5.
std::vector<PreviewLine> PreviewLines(const ApplyPlan& plan) {
    std::map<int, PreviewLine> byRow;
    for (const ApplyRow& row : plan.rows) {
        PreviewLine& line = byRow[row.row];
        line.row = row.row;
        line.code = QString::number(row.code);
        line.action = QString::fromUtf8(ApplyActionTitle(row.action));
        for (const CardField* field : row.changed) line.changes << QString::fromStdString(ChangeText(row, *field));
    }
    for (const InputProblem& problem : ApplyProblems(plan, ModelChoice::Window)) {
        PreviewLine& line = byRow[problem.row];
        line.row = problem.row;
        // The code from the plan's row wins; the problem's own code fills in only where the plan
        // gave none.
        if (line.code.isEmpty()) line.code = QString::fromStdString(problem.code);
        line.problems << QString::fromStdString(OneLine(problem.text));
        line.fullProblems << QString::fromStdString(problem.text).trimmed();
    }
    std::vector<PreviewLine> lines;
    lines.reserve(byRow.size());
    for (auto& [row, line] : byRow) lines.push_back(std::move(line));
    // The sort must be stable: it compares only whether a line has problems, and file order within
    // both groups comes from the map.
    std::stable_sort(lines.begin(), lines.end(), [](const PreviewLine& a, const PreviewLine& b) {
        return !a.problems.isEmpty() && b.problems.isEmpty();
    });
    return lines;
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Leaving out the editable flag keeps the cell read-only while its row can still be selected.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

ApplyPreviewWindow::ApplyPreviewWindow(const ApplyPlan& plan, const QString& model, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ApplyPreviewWindow"));
    setWindowTitle(QString::fromUtf8(kApplyPreviewCaption));
    setWindowIcon(ProgramIcon());
    resize(900, 480);

    auto* file = new QLabel(QStringLiteral("Файл: ") + QString::fromStdString(plan.source.string()), this);
    file->setObjectName(QStringLiteral("PreviewFile"));
    auto* modelLabel = new QLabel(QStringLiteral("Новые карточки — по образцу: ") + model, this);
    modelLabel->setObjectName(QStringLiteral("PreviewModel"));
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("PreviewSummary"));
    summary_->setWordWrap(true);
    QFont bold = summary_->font();
    bold.setBold(true);
    summary_->setFont(bold);

    table_ = new QTableWidget(this);
    table_->setObjectName(QStringLiteral("PreviewTable"));
    table_->setColumnCount(ColumnCount);
    table_->setHorizontalHeaderLabels({QStringLiteral("Строка"), QStringLiteral("Код УО"), QStringLiteral("Карточка"),
                                       QStringLiteral("Ошибки и изменения")});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(true);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    applyButton_ = new QPushButton(QStringLiteral("Применить"), this);
    applyButton_->setObjectName(QStringLiteral("ApplyButton"));
    cancelButton_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    connect(applyButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(applyButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(file);
    layout->addWidget(modelLabel);
    layout->addWidget(summary_);
    layout->addWidget(table_);
    layout->addLayout(buttons);

    FillTable(plan);
    // Asks with the same ModelChoice as PreviewLines, so the count agrees with the table. It
    // counts problems, not rows: two problems in one row make 2.
    const std::size_t problems = ApplyProblems(plan, ModelChoice::Window).size();
    // One problem is enough to block applying the whole file. Cancel then becomes the default
    // button, so Enter does not land on a disabled one.
    applyButton_->setEnabled(problems == 0);
    (problems == 0 ? applyButton_ : cancelButton_)->setDefault(true);
    summary_->setText(problems == 0 ? QString::fromStdString(ApplySummary(plan))
                                    : QStringLiteral("Ошибок: %1. Пока в файле есть ошибки, ничего не записывается: "
                                                     "исправьте файл и загрузите его снова.")
                                          .arg(problems));
}

// Meant to run once, from the constructor: it also connects the header's signal, and a second call
// would connect it again.
void ApplyPreviewWindow::FillTable(const ApplyPlan& plan) {
    const std::vector<PreviewLine> lines = PreviewLines(plan);
    table_->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < table_->rowCount(); ++r) {
        const PreviewLine& line = lines[static_cast<std::size_t>(r)];
        const bool bad = !line.problems.isEmpty();
        // The order of the cells must follow the Column enum, because the array index is used as
        // the table column. A problem line without an action, one that came from problems alone,
        // shows "ошибка" instead. Notes hold either problems or changes: a row with both shows
        // only its problems.
        QTableWidgetItem* items[ColumnCount] = {
            Cell(line.row == 0 ? QStringLiteral("—") : QString::number(line.row)), Cell(line.code),
            Cell(bad && line.action.isEmpty() ? QStringLiteral("ошибка") : line.action),
            Cell(bad ? line.problems.join(QLatin1Char('\n')) : line.changes.join(QStringLiteral("; ")))};
        // The resize handler below reads this flag back to tell which rows may grow.
        items[NotesColumn]->setData(kProblemRole, bad);
        // The cell has each problem squeezed onto one line; the tooltip keeps the full wording,
        // with a blank line between problems.
        items[NotesColumn]->setToolTip(bad ? line.fullProblems.join(QStringLiteral("\n\n"))
                                           : line.changes.join(QLatin1Char('\n')));
        for (int c = 0; c < ColumnCount; ++c) {
            if (bad) items[c]->setBackground(kProblemColour);
            // The table takes ownership of the item.
            table_->setItem(r, c, items[c]);
        }
    }
    // The notes column is left out because it stretches over the width that remains.
    for (int c = 0; c < NotesColumn; ++c) table_->resizeColumnToContents(c);
    // A problem wraps onto as many lines as the column's width needs; other rows keep one line.
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        // Only the notes column's width decides how its text wraps, so changes of other columns
        // need no new heights. Each row has a notes item by now, so the lookup below does not meet
        // a null.
        if (column != NotesColumn) return;
        for (int r = 0; r < table_->rowCount(); ++r)
            if (table_->item(r, NotesColumn)->data(kProblemRole).toBool()) table_->resizeRowToContents(r);
    });
}
