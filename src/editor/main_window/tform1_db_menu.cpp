// The database menu: export, CSV export, import, merge and cards from a file.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <chrono>
#include <random>

#include "db/bulk/apply_plan.h"
#include "db/bulk/apply_write.h"
#include "db/storage/csv_file.h"
#include "db/storage/database_ops.h"
#include "editor/bulk/apply_preview_window.h"
#include "editor/bulk/new_card_model_dialog.h"
#include "editor/shared/prompts.h"
#include "editor/main_window/tform1.h"
#include "ui_tform1.h"
#include "editor/shared/local_path.h"

namespace {

constexpr const char* kImportQuestion =
    "Текущая БД будет заменена, данные в ней будут потеряны. Резервная копия будет сохранена в файл "
    "'DB_BACKUP.BAK'.\n\nХотите продолжить загрузку?";
// Warns that slots may be reordered: the merge sorts by code, so a card can end up in another row
// than before.
constexpr const char* kMergeQuestion =
    "Текущая БД будет объединена с выбраной. При перекрывающихся записях (с одинаковым кодом УОО) "
    "приоритет отдается записям с более поздним временем редактирования.\n\nВнимание! Порядок записей "
    "может быть изменен в результате сортировки по коду УО.\n\nРезервная копия текущей БД будет сохранена в "
    "файл 'DB_BACKUP.BAK'.\n\nХотите продолжить загрузку?";

// Qt splits the filters at ";;". Both letter cases are listed because pattern matching can be
// case-sensitive, depending on the platform; the second filter lets the operator pick a file with
// another extension.
constexpr const char* kCardFilesFilter = "Карточки CSV и JSON (*.csv *.CSV *.json *.JSON);;Все файлы (*)";

}  // namespace

// Needs dbActionsPopup to exist with its actions already inside, since the handlers are attached
// by looking those actions up.
void TForm1::ConnectDatabaseMenu() {
    connect(ui_->dbActionsBtn, &QPushButton::clicked, this, &TForm1::dbActionsBtnClick);
    // The lookup goes by Qt object name, so each string below must equal the objectName of its
    // action. A mismatch stops at the assertion in a debug build; with assertions compiled out,
    // connect gets a null sender and the menu item does nothing.
    auto attach = [this](const char* name, void (TForm1::*handler)()) {
        QAction* action = dbActionsPopup->findChild<QAction*>(QString::fromUtf8(name));
        Q_ASSERT(action);
        connect(action, &QAction::triggered, this, handler);
    };
    attach("exportAction", &TForm1::exportActionClick);
    attach("N1", &TForm1::N1Click);
    attach("importAction", &TForm1::importActionClick);
    attach("mergeAction", &TForm1::mergeActionClick);
    attach("applyAction", &TForm1::applyActionClick);
    attach("serverAction", &TForm1::serverActionClick);
}

// QMenu::exec takes screen coordinates, hence the mapping from a point 5 pixels inside the
// button's top left corner. It returns once the menu closes.
void TForm1::dbActionsBtnClick() { dbActionsPopup->exec(ui_->dbActionsBtn->mapToGlobal(QPoint(5, 5))); }

// Only the file name of the database path goes into the proposal: /data/cards.db gives
// COPY_cards.db. An empty answer ends the export before anything is written.
void TForm1::exportActionClick() {
    const QString proposed = QStringLiteral("COPY_") + QString::fromStdString(db_->path().filename().string());
    const QString name = prompts_.saveFileName(QString::fromUtf8(kSaveDialogTitle), proposed);
    if (name.isEmpty()) return;
    db_->Export(LocalPath(name), MessageReport());
}

void TForm1::N1Click() {
    // The old extension stays in the name: cards.db becomes Export_cards.db.CSV.
    const QString proposed =
        QStringLiteral("Export_") + QString::fromStdString(db_->path().filename().string()) + QStringLiteral(".CSV");
    const QString name = prompts_.saveFileName(QString::fromUtf8(kSaveDialogTitle), proposed);
    if (name.isEmpty()) return;
    // Passes the whole in-memory table, kCardSlots entries, not just the slots in use.
    WriteCsvFile(LocalPath(name), db_->cards.data(), kCardSlots, MessageReport());
}

void TForm1::importActionClick() {
    const QString name = prompts_.openFileName(QString::fromUtf8(kOpenDialogTitle));
    if (name.isEmpty()) return;
    if (!prompts_.ask(QString::fromUtf8(kAttentionCaption), QString::fromUtf8(kImportQuestion))) return;
    // Both failure outcomes return from here, so the refresh and the save below run only after a
    // completed import.
    switch (db_->Import(LocalPath(name), MessageReport())) {
        case ImportOutcome::LoadFailed:
            prompts_.message(QString::fromUtf8(kAttentionCaption), QString::fromUtf8(kLoadErrorText));
            return;
        case ImportOutcome::CannotSave:
            prompts_.message(QString::fromUtf8(kErrorCaption), QString::fromUtf8(kDiskWriteError));
            return;
        case ImportOutcome::Imported: break;
    }
    // The rows and the displayed card still come from the replaced table until this call.
    RefreshCardList();
    SaveDatabase();
}

void TForm1::mergeActionClick() {
    const QString name = prompts_.openFileName(QString::fromUtf8(kOpenDialogTitle));
    if (name.isEmpty()) return;
    if (!prompts_.ask(QString::fromUtf8(kAttentionCaption), QString::fromUtf8(kMergeQuestion))) return;
    // The outcome picks the branch; cardCount is read only for the too-many-cards message.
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

// Works in stages, each of which can end it: model card, input file, plan, preview, write.
// Cancelling either dialog or the file choice returns before WriteApplyPlan is reached.
void TForm1::applyActionClick() {
    // Must outlive its own exec: the plan and the preview read the chosen model from it after it
    // has closed.
    NewCardModelDialog model(*db_, selectedSlot_, prompts_, this);
    if (model.exec() != QDialog::Accepted) return;
    const QString name =
        prompts_.openFileName(QString::fromUtf8(kApplyPreviewCaption), QString::fromUtf8(kCardFilesFilter));
    if (name.isEmpty()) return;
    // New cards draw their MAC addresses as "Новый MAC адрес" does.
    std::mt19937 random(
        static_cast<std::mt19937::result_type>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    // One now_() value is passed for the whole plan, however many cards it covers.
    ApplyPlan plan = PlanApply(ReadInputFile(LocalPath(name)), *db_, model.Model(), now_(), random);
    // Set before the preview is built, so the preview and the write both get a plan that names its
    // file.
    plan.source = LocalPath(name);
    ApplyPreviewWindow preview(plan, model.ModelText(), this);
    if (preview.exec() != QDialog::Accepted) return;
    // On CannotWrite the list is left as it is. Unlike import and merge, no SaveDatabase follows a
    // successful write here.
    if (WriteApplyPlan(*db_, plan, MessageReport()) == ApplyWriteResult::CannotWrite) return;
    RefreshCardList();
}
