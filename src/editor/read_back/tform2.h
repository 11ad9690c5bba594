// The read-back window: the device-settings area of the main window, read-only,
// showing the settings block a reading run received, compared with the card
// of the device's code when a card table is given.
#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <cstdint>

#include "db/card/card.h"

class DeviceSettingsForm;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

inline constexpr const char* kReadBackCaption = "Чтение данных из УОО";
inline constexpr const char* kReadBackEqualText = "Совпадает с карточкой в базе";
inline constexpr const char* kReadBackDifferText = "Отличается от карточки в базе: %1";
inline constexpr const char* kReadBackNoCardText = "Карточки с кодом %1 нет в базе";
// Marked controls carry this property, so tests and style sheets can find them.
inline constexpr const char* kDiffersProperty = "differsFromCard";

class TForm2 : public QDialog {
    Q_OBJECT
public:
    // What the modal showing returns when the operator asks for a card of the
    // device's code, which the card table lacks.
    static constexpr int kCreateCard = 2;

    explicit TForm2(QWidget* parent = nullptr);

    // Fills the controls from a 358-byte settings block of generation 1 or 2;
    // with `cards`, also compares it with the card in use of the block's code
    // (matchesCard when they are equal), or offers "Создать карточку" when
    // there is none.
    void ShowReadBack(const std::uint8_t* block, int generation, const CardTable* cards = nullptr);
    void RelayComboBox1Change(QObject* sender);
    void Button1Click();

    DeviceSettingsForm& deviceSettings() { return *settings_; }

signals:
    // The block ShowReadBack shows equals the card in `slot` of the table it
    // was given, the card of the device's code.
    void matchesCard(int slot);

private:
    void FillControls(const SettingsEntry_v20& s, int generation);
    // What each compared control shows now, by the control.
    QHash<QWidget*, QString> ShownValues() const;
    void MarkDifferences(const QHash<QWidget*, QString>& cardValues);
    void ClearMarks();

    DeviceSettingsForm* settings_ = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* ProgID1 = nullptr;
    QLineEdit* CardProgID = nullptr;
    QLabel* CompareResult = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* CreateCardButton = nullptr;
    QHash<QWidget*, QString> plainToolTips_;
};
