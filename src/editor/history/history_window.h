// The change history of one card: its entries newest first, what changed
// since its last programming run, and the choice of a version to restore.
#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <optional>

#include "db/card/card.h"
#include "db/history/history_file.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QThread;
class QTreeWidget;

inline constexpr const char* kHistoryCaption = "История изменений карточки";
inline constexpr const char* kSinceProgrammedTitle = "Изменения после программирования";
inline constexpr const char* kShowSecretsText = "Показать пароли";
inline constexpr const char* kNoProgramEntryText = "Программирование этой карточки в журнале не записано.";
inline constexpr const char* kNothingSinceProgrammedText = "Изменений после программирования нет.";
// The heading of a new card's values, and of a removed card's.
inline constexpr const char* kCreatedText = "Создана";
inline constexpr const char* kRemovedText = "Удалена";

// A version the operator chose to restore.
struct RestoreChoice {
    SettingsEntry_v20 card;
    std::string sourceTime;  // the time of the entry it came from, as the journal has it
};

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    // Reads the journal on a thread of its own, so the window opens at once.
    HistoryWindow(const std::filesystem::path& journal, const SettingsEntry_v20& current, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    bool loaded() const { return loaded_; }
    // After "Восстановить": the version chosen.
    const std::optional<RestoreChoice>& restoreChoice() const { return choice_; }

private:
    void ShowHistory(CardHistory history);
    void FillEntries();
    void FillSinceProgrammed();
    void RestoreClick();
    int SelectedEntry() const;

    SettingsEntry_v20 current_;
    CardHistory history_;
    bool loaded_ = false;
    std::optional<RestoreChoice> choice_;
    QThread* loader_ = nullptr;
    QLabel* summary_ = nullptr;
    QTreeWidget* entries_ = nullptr;
    QCheckBox* showSecrets_ = nullptr;
    QTreeWidget* since_ = nullptr;
    QLabel* sinceNote_ = nullptr;
    QPushButton* restore_ = nullptr;
};
