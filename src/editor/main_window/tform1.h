// The main window: card list, card display, edit mode, validation, save,
// search. Split by concern over tform1_*.cpp.
#pragma once

#include <QMainWindow>
#include <QThread>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "db/card/card.h"
#include "db/storage/card_database.h"
#include "db/form/card_form_checks.h"
#include "db/storage/card_file.h"
#include "db/card/day_count.h"
#include "device/device_threads.h"
#include "editor/main_window/server_session.h"
#include "print/print_options.h"
#include "version.h"

class CardListGrowth;
class QLabel;
class ServerChanges;
class CardListModel;
class StaleFilter;
class DeviceRunController;
class QAction;
class QMenu;
class QTimer;
class DeviceSettingsForm;
class Prompts;

namespace Ui {
class TForm1;
class DeviceSettingsForm;
}  // namespace Ui

inline constexpr const char* kProgramVersion = UOO9KT_VERSION;
inline constexpr const char* kSearchPlaceholder = "(Поиск...)";
// Titles of the two file dialogs the database menu shares (SaveDialog1, OpenDialog1).
inline constexpr const char* kSaveDialogTitle = "Сохранение файла БД";
inline constexpr const char* kOpenDialogTitle = "Загрузка файла БД";

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    using Clock = std::function<double()>;
    // Shows a settings block read from a device; the default fills the
    // read-back window and shows it modally.
    using ReadBackViewer = std::function<void(const std::uint8_t* block, int generation)>;

    // Locks and loads the database file of the current directory; throws
    // CardFileError when another program holds it or it exists but cannot be
    // opened.
    explicit TForm1(Prompts& prompts, Clock now = DayCountNow, QWidget* parent = nullptr);
    // Works on the cards of a server (OpenServerSession): a card is held on
    // the server while it is edited, and other clients' changes show at once.
    TForm1(Prompts& prompts, ServerSession session, Clock now = DayCountNow, QWidget* parent = nullptr);
    ~TForm1() override;

    // What "Подключение к серверу..." hands over: the program opens a window
    // on the server, or on the database file the operator chose instead.
    using DatabaseSwitch = std::function<void(ServerOpening opening)>;
    void setDatabaseSwitch(DatabaseSwitch databaseSwitch) { databaseSwitch_ = std::move(databaseSwitch); }
    bool onServer() const { return serverDb_ != nullptr; }
    // The line under the card list on a server: the server, the connection's loss, who holds the card.
    QString serverStatus() const;

    CardDatabase& database() { return *db_; }
    const std::filesystem::path& databasePath() const { return db_->path(); }
    int selectedSlot() const { return selectedSlot_; }
    bool editMode() const { return EditMode; }
    bool cardSaved() const { return CardSaved; }
    int searchRow() const { return SearchRow; }
    CardListModel& cardList() { return *model_; }
    DeviceSettingsForm& deviceSettings() { return *settings_; }
    // Every run makes its cable driver with this; the default finds the one FTDI cable.
    void setDriverFactory(CableDriverFactory factory);
    void setReadBackViewer(ReadBackViewer viewer) { readBackViewer_ = std::move(viewer); }
    bool progRunning() const { return ProgRunning; }
    bool readRunning() const { return ReadRunning; }
    const TProgThread* progThread() const;
    const TReadThread* readThread() const;

    // Rewrites every row from the card table and shows the selected slot again.
    void RefreshCardList();
    // Copies the controls into `card`, stamping its change date.
    void BuildCardFromControls(SettingsEntry_v20& card);
    // What the save tests read from the controls now.
    CardFormValues FormValues();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // Card list.
    void SetsGridClick();
    // Edit mode, delete, closing.
    void BitBtn1Click();
    void BitBtn3Click();
    void ExitBtnClick();
    // Interlocks.
    void UseSim1Click();
    void UseSim2Click();
    void balEnableClick();
    void UseEthPriorityClick();
    void UseGsmPriorityClick();
    void VersionComboChange();
    void PageControl2Change();
    void SpeedButton2Click();
    // Validation and save.
    void BitBtn2Click();
    // Search.
    void SearchEditClick();
    void SearchEditChange();
    void SearchEditExit();
    void SpeedButton3Click();
    // Programming and reading runs.
    void ProgBtnClick();
    void Timer1Timer();
    void SpeedButton1Click();
    // Database menu.
    void dbActionsBtnClick();
    void exportActionClick();
    void N1Click();
    void importActionClick();
    void mergeActionClick();
    void applyActionClick();
    // Change history.
    void HistoryBtnClick();
    // Printing.
    void PrintBtnClick();
    void pdfActionClick();
    void visitsActionClick();
    // The programming line.
    void lineActionClick();
    // A server.
    void serverActionClick();

private:
    struct Controls;
    TForm1(Prompts& prompts, std::unique_ptr<CardDatabase> db, Clock now, QWidget* parent);
    // Shows the cards, loading the database file first when `load`.
    void ShowDatabase(bool load);
    // On a server.
    void ConnectServer(std::unique_ptr<PgConnection> listener);
    void TakeServerChanges();
    // The rows of the slots the server changed, and the card shown unless it is being edited.
    void ShowServerCards(const std::vector<int>& changed);
    void ServerLost(const QString& text);
    void ServerRestored();
    void ShowServerStatus();
    // Holds the selected card for edit mode; false (the operator told who holds it) when another does.
    bool HoldSelectedCard();
    void ReleaseHeldCard();
    // A save on a server that did not go through: the card in `slot` as the
    // server has it, the operator told why; for a conflict, the fields the
    // other changed since `before` when the operator asks.
    void ServerSaveFailed(int slot, const SettingsEntry_v20& before, const std::string& text);
    // Saves the change of the card in `slot` from `before`; on a server a
    // save that fails leaves edit mode on, the controls as they are.
    bool SaveOnServer(int slot, const SettingsEntry_v20& before);
    void FillCardList();
    // Reads the runs the change journal records on a thread of its own; the
    // list's states stand on them once they arrive.
    void ReadProgrammedDevices();
    void ShowCard(SettingsEntry_v20& card);
    void RefreshCurrentRow();
    void SetEditMode(bool on);
    void FormClose();
    void Cord1Change(QObject* sender);
    void RelayComboBox1Change(QObject* sender);
    void SaveEditedCard();
    void SearchEditKeyDown(int key);
    void FindNextCard();
    void SetProgramming(bool on);
    void ProgDone(const ProgOutcome& outcome);
    void ReadDone(const ReadOutcome& outcome);
    Ui::DeviceSettingsForm& dev();
    void ConnectHandlers();
    void CreateMenuAndTimer();
    void ReportDamagedDatabase();
    void SaveDatabase();
    ErrorReport MessageReport();
    void ConnectDeviceRuns();
    void ConnectDatabaseMenu();
    void ConnectHistory();
    void ConnectPrinting();
    void ConnectLine();
    void UpdatePrintButton();
    PrintOptions CurrentPrintOptions() const;
    void StampProgrammedCard(const ProgOutcome& outcome);
    void ShowReadBackWindow(const std::uint8_t* block, int generation);
    // The device read equals the card in `slot`: a passed check for the journal and the list.
    void RecordMatchingRead(int slot);
    // Edit mode on a new card in the first free slot, showing what a device holds.
    void EditNewCardFromDevice(const SettingsEntry_v20& card);
    void EndRuns();
    // Enabled in browse mode, no run going, for a slot in use.
    void UpdateHistoryBtn();
    // Edit mode on the selected slot with `version` in the controls; its save is a restore of `sourceTime`.
    void RestoreVersion(const SettingsEntry_v20& version, const std::string& sourceTime);
    void SelectRow(int row);
    QString ValidationMessage();
    int FindInCells(int first, int last, const QString& lowered) const;
    int FindInFields(int first, int last, const std::string& raw) const;

    Prompts& prompts_;
    Clock now_;
    std::unique_ptr<Ui::TForm1> ui_;
    DeviceSettingsForm* settings_ = nullptr;
    std::unique_ptr<Controls> c_;
    std::unique_ptr<CardDatabase> db_;
    CardListModel* model_ = nullptr;
    std::unique_ptr<CardListGrowth> growth_;
    QThread* devicesReader_ = nullptr;
    bool devicesAgain_ = false;  // the journal grew while it was being read
    StaleFilter* staleFilter_ = nullptr;
    int selectedSlot_ = -1;
    bool EditMode = false;
    bool CardSaved = false;
    int SearchRow = 1;

    QTimer* Timer1 = nullptr;
    QMenu* dbActionsPopup = nullptr;
    QAction* secretsAction_ = nullptr;
    ReadBackViewer readBackViewer_;
    std::mt19937 random_;
    bool ProgRunning = false;
    bool ReadRunning = false;
    // The device card the read-back window was asked to make, once its read has ended.
    std::optional<SettingsEntry_v20> deviceCard_;
    // Set when the window closes: completion steps then change nothing on screen.
    bool closing_ = false;
    int progSlot_ = -1;
    DeviceRunController* runs_ = nullptr;
    // The time of the history entry whose version edit mode holds; empty for an ordinary edit.
    std::string restoredFrom_;
    DatabaseSwitch databaseSwitch_;
    ServerCardDatabase* serverDb_ = nullptr;  // db_, when it is a server's
    ServerChanges* serverChanges_ = nullptr;
    QLabel* serverStatus_ = nullptr;
    QString serverLost_;  // why the connection is gone, while it is
    int heldSlot_ = -1;   // the card held for edit mode
    std::string serverConninfo_;
};
