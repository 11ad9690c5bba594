#include "editor/main_window/card_list_growth.h"

#include <QTableView>
#include <algorithm>

CardListGrowth::CardListGrowth(QTableView* grid, int growingColumn, int rowHeight, const std::vector<QWidget*>& below,
                               QSize startSize)
    : grid_(grid),
      column_(growingColumn),
      rowHeight_(rowHeight),
      startSize_(startSize),
      gridAtStart_(grid->geometry()),
      columnAtStart_(grid->columnWidth(growingColumn)) {
    for (QWidget* widget : below) below_.emplace_back(widget, widget->pos());
}

void CardListGrowth::Fit(QSize size) {
    const int wider = std::max(0, size.width() - startSize_.width());
    // Whole rows only, so a click on the lowest row shown still hits it; the
    // few pixels left over stay at the window's bottom.
    const int taller = std::max(0, size.height() - startSize_.height()) / rowHeight_ * rowHeight_;
    grid_->setGeometry(gridAtStart_.adjusted(0, 0, wider, taller));
    grid_->setColumnWidth(column_, columnAtStart_ + wider);
    for (const auto& [widget, place] : below_) widget->move(place + QPoint(0, taller));
}
