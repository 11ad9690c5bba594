// The read-back window: the device-settings area of the main window, read-only,
// showing the settings block a reading run received.
#pragma once

#include <QDialog>
#include <cstdint>

class DeviceSettingsForm;
class QGroupBox;
class QLineEdit;
class QPushButton;

inline constexpr const char* kReadBackCaption = "Чтение данных из УОО";

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    // Fills the controls from a 358-byte settings block of generation 1 or 2.
    void ShowReadBack(const std::uint8_t* block, int generation);
    void RelayComboBox1Change(QObject* sender);
    void Button1Click();

    DeviceSettingsForm& deviceSettings() { return *settings_; }

private:
    DeviceSettingsForm* settings_ = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* ProgID1 = nullptr;
    QPushButton* Button1 = nullptr;
};
