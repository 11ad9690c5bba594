// The programming line: its window, over the cards that need programming or
// those selected in the list.
#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>

#include "editor/line/line_window.h"
#include "editor/main_window/card_list_model.h"
#include "editor/main_window/device_run_controller.h"
#include "editor/main_window/tform1.h"
#include "ui_tform1.h"

void TForm1::ConnectLine() {
    QAction* line = dbActionsPopup->findChild<QAction*>(QStringLiteral("lineAction"));
    Q_ASSERT(line);
    connect(line, &QAction::triggered, this, &TForm1::lineActionClick);
}

void TForm1::lineActionClick() {
    std::vector<int> selected;
    // Rows the device-state filter hides are not the operator's choice.
    for (const QModelIndex& index : ui_->SetsGrid->selectionModel()->selectedRows())
        if (!ui_->SetsGrid->isRowHidden(index.row())) selected.push_back(index.row());
    LineWindow window(*db_, selected, model_->Devices(), model_->DevicesRead(), prompts_, runs_->driverFactory(), now_,
                      this);
    // Opened before the journal's runs were read, the window takes them when they come.
    connect(model_, &CardListModel::devicesRead, &window, &LineWindow::TakeDevices);
    connect(&window, &LineWindow::programmed, model_, &CardListModel::NoteProgram);
    connect(&window, &LineWindow::checked, model_, &CardListModel::NoteCheck);
    window.exec();
    // The line stamped and saved the cards it programmed.
    RefreshCardList();
}
