// The main window above its first size: the card list takes the extra height
// in whole rows and the extra width in one column; the controls below the list
// move down with its bottom; everything else keeps its place.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <utility>
#include <vector>

class QTableView;
class QWidget;

class CardListGrowth {
public:
    // Takes the places of `grid` and of the controls `below` it as they are at
    // the window's first size, `startSize`; `growingColumn` takes the width.
    CardListGrowth(QTableView* grid, int growingColumn, int rowHeight, const std::vector<QWidget*>& below,
                   QSize startSize);

    // Places them for a window of `size`; below the first size, as at it.
    void Fit(QSize size);

private:
    QTableView* grid_;
    int column_;
    int rowHeight_;
    QSize startSize_;
    QRect gridAtStart_;
    int columnAtStart_;
    std::vector<std::pair<QWidget*, QPoint>> below_;
};
