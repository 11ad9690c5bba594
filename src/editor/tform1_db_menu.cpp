// The database menu: export, CSV export, import and merge.
#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "db/csv_file.h"
#include "db/database_ops.h"
#include "editor/prompts.h"
#include "editor/tform1.h"
#include "ui_tform1.h"

namespace {

// Asked after a file has been picked and before Import runs, so answering no leaves the cards as
// they are.
constexpr const char* kImportQuestion =
    "Текущая БД будет заменена, данные в ней будут потеряны. Резервная копия будет сохранена в файл "
    "'DB_BACKUP.BAK'.\n\nХотите продолжить загрузку?";
constexpr const char* kMergeQuestion =
    "Текущая БД будет объединена с выбраной. При перекрывающихся записях (с одинаковым кодом УОО) "
    "приоритет отдается записям с более поздним временем редактирования.\n\nВнимание! Порядок записей "
    "может быть изменен в результате сортировки по коду УО.\n\nРезервная копия текущей БД будет сохранена в "
    "файл 'DB_BACKUP.BAK'.\n\nХотите продолжить загрузку?";

std::filesystem::path LocalPath(const QString& name) { return std::filesystem::path(name.toStdString()); }

}  // namespace

// The menu entries are found by object name at run time, so dbActionsPopup and its actions must
// exist before this runs. Renaming an action means changing the string here too: the compiler does
// not notice a mismatch, and Q_ASSERT stops on it in debug builds alone.
void TForm1::ConnectDatabaseMenu() {
    connect(ui_->dbActionsBtn, &QPushButton::clicked, this, &TForm1::dbActionsBtnClick);
    auto attach = [this](const char* name, void (TForm1::*handler)()) {
        QAction* action = dbActionsPopup->findChild<QAction*>(QString::fromUtf8(name));
        Q_ASSERT(action);
        connect(action, &QAction::triggered, this, handler);
    };
    attach("exportAction", &TForm1::exportActionClick);
    attach("N1", &TForm1::N1Click);
    attach("importAction", &TForm1::importActionClick);
    attach("mergeAction", &TForm1::mergeActionClick);
}

// The point is in the button's own coordinates, so the menu opens five pixels inside its top left
// corner. exec() returns once the menu has closed.
void TForm1::dbActionsBtnClick() { dbActionsPopup->exec(ui_->dbActionsBtn->mapToGlobal(QPoint(5, 5))); }

// Proposes the bare file name without its folder: for a database "base.dat" that is
// "COPY_base.dat". An empty name means the dialog was cancelled. The cards do not change, so no
// list refresh or save follows.
void TForm1::exportActionClick() {
    const QString proposed = QStringLiteral("COPY_") + QString::fromStdString(db_->path().filename().string());
    const QString name = prompts_.saveFileName(QString::fromUtf8(kSaveDialogTitle), proposed);
    if (name.isEmpty()) return;
    db_->Export(LocalPath(name), MessageReport());
}

// The suffix is added to the full name, extension included: "base.dat" becomes
// "Export_base.dat.CSV". The writer gets the whole slot array, empty slots too, and not just the
// cards in use.
void TForm1::N1Click() {
    const QString proposed =
        QStringLiteral("Export_") + QString::fromStdString(db_->path().filename().string()) + QStringLiteral(".CSV");
    const QString name = prompts_.saveFileName(QString::fromUtf8(kSaveDialogTitle), proposed);
    if (name.isEmpty()) return;
    WriteCsvFile(LocalPath(name), db_->cards.data(), kCardSlots, MessageReport());
}

// Both failure outcomes return before the refresh and the save, so this handler writes the
// database file only after a completed import.
void TForm1::importActionClick() {
    const QString name = prompts_.openFileName(QString::fromUtf8(kOpenDialogTitle));
    if (name.isEmpty()) return;
    if (!prompts_.ask(QString::fromUtf8(kAttentionCaption), QString::fromUtf8(kImportQuestion))) return;
    switch (db_->Import(LocalPath(name), MessageReport())) {
        case ImportOutcome::LoadFailed:
            prompts_.message(QString::fromUtf8(kAttentionCaption), QString::fromUtf8(kLoadErrorText));
            return;
        case ImportOutcome::CannotSave:
            prompts_.message(QString::fromUtf8(kErrorCaption), QString::fromUtf8(kDiskWriteError));
            return;
        case ImportOutcome::Imported: break;
    }
    // The cards in memory are new as a whole, so the full list is rebuilt and not just the
    // selected row.
    RefreshCardList();
    SaveDatabase();
}

// Runs in the same order as the import, with one more outcome: when the merged cards are too many,
// the message is built from the count that Merge returns.
void TForm1::mergeActionClick() {
    const QString name = prompts_.openFileName(QString::fromUtf8(kOpenDialogTitle));
    if (name.isEmpty()) return;
    if (!prompts_.ask(QString::fromUtf8(kAttentionCaption), QString::fromUtf8(kMergeQuestion))) return;
    const MergeResult result = db_->Merge(LocalPath(name), MessageReport());
    switch (result.outcome) {
        case MergeOutcome::LoadFailed:
            prompts_.message(QString::fromUtf8(kAttentionCaption), QString::fromUtf8(kLoadErrorText));
            return;
        case MergeOutcome::TooManyCards:
            prompts_.message(QString::fromUtf8(kAttentionCaption),
                             QString::fromStdString(MergeTooLargeText(result.cardCount)));
            return;
        case MergeOutcome::CannotSave:
            prompts_.message(QString::fromUtf8(kErrorCaption), QString::fromUtf8(kDiskWriteError));
            return;
        case MergeOutcome::Merged: break;
    }
    RefreshCardList();
    SaveDatabase();
}
