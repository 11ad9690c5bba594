// The preview of cards from a file before anything is written: each row with
// its code, what happens to its card and its problems or changes (for a new
// card, where it is stored otherwise than the row asked), rows with problems
// first. "Применить" is enabled only when there is no problem.
#pragma once

#include <QDialog>

#include "db/bulk/apply_plan.h"

class QLabel;
class QPushButton;
class QTableWidget;

inline constexpr const char* kApplyPreviewCaption = "Загрузка карточек из файла";

class ApplyPreviewWindow : public QDialog {
    Q_OBJECT
public:
    // Columns of the table.
    enum Column { RowColumn, CodeColumn, ActionColumn, NotesColumn, ColumnCount };

    // `model` names the card new cards start from, as NewCardModelDialog says it.
    ApplyPreviewWindow(const ApplyPlan& plan, const QString& model, QWidget* parent = nullptr);

private:
    void FillTable(const ApplyPlan& plan);

    QLabel* summary_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
