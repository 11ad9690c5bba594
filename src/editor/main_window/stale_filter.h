// The list's filter "only the cards that need programming": it hides the rows
// of every other slot, keeps the selected row shown, and keeps its box's
// caption "Требуют программирования: N" true after every change of the list
// (a save, a delete, a programming run, an import, a merge).
#pragma once

#include <QObject>

class CardListModel;
class QCheckBox;
class QTableView;

class StaleFilter : public QObject {
    Q_OBJECT
public:
    StaleFilter(QCheckBox* box, QTableView* grid, CardListModel* model, QObject* parent = nullptr);

    // The row the operator works on stays shown whatever its card's state.
    void KeepRow(int row);
    bool On() const;

private:
    bool Shows(int row) const;
    void ApplyAll();
    void ApplyRows(int first, int last);
    void ShowCount();

    QCheckBox* box_;
    QTableView* grid_;
    CardListModel* model_;
    int keptRow_ = -1;  // 0-based view row
    int hidden_ = 0;    // rows hidden now
};
