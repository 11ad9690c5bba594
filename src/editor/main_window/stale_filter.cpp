/*
 * Hides the rows of the card list that need no programming and shows the number that do in the
 * box's caption. It follows the model's reset and dataChanged signals, so it needs no call after a
 * card changes.
 */
#include "editor/main_window/stale_filter.h"

#include <QCheckBox>
#include <QTableView>

#include "db/card/card.h"
#include "editor/main_window/card_list_model.h"

StaleFilter::StaleFilter(QCheckBox* box, QTableView* grid, CardListModel* model, QObject* parent)
    : QObject(parent), box_(box), grid_(grid), model_(model) {
    connect(box_, &QCheckBox::toggled, this, &StaleFilter::ApplyAll);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        ShowCount();
        ApplyAll();
    });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
        ShowCount();
        ApplyRows(first.row(), last.row());
    });
    ShowCount();
}

bool StaleFilter::On() const { return box_->isChecked(); }

bool StaleFilter::Shows(int row) const {
    if (!On() || row == keptRow_) return true;
    const std::optional<DeviceState> state = model_->State(row);
    // An empty slot has no state and is hidden too.
    return state && NeedsProgramming(*state);
}

void StaleFilter::KeepRow(int row) {
    const int previous = keptRow_;
    // Set before the rows are judged, so the previous row is now hidden or shown by its own state.
    keptRow_ = row;
    if (previous >= 0 && previous != row) ApplyRows(previous, previous);
    ApplyRows(row, row);
}

void StaleFilter::ApplyAll() { ApplyRows(0, kCardSlots - 1); }

void StaleFilter::ApplyRows(int first, int last) {
    // With the filter off and every row shown there is nothing to look at.
    if (!On() && hidden_ == 0) return;
    for (int row = first; row <= last; ++row) {
        const bool hide = !Shows(row);
        // Skipping rows already as wanted keeps hidden_ an exact count of hidden rows.
        if (grid_->isRowHidden(row) == hide) continue;
        grid_->setRowHidden(row, hide);
        hidden_ += hide ? 1 : -1;
    }
    // Hiding many rows shifts the list, so the current row is brought back into view.
    if (first != last) grid_->scrollTo(grid_->currentIndex());
}

void StaleFilter::ShowCount() {
    box_->setText(QStringLiteral("Требуют программирования: %1").arg(model_->StaleCount()));
}
