// The device-settings area: header (code, firmware), Ethernet, loops, operating
// mode, the GSM page control and the outputs page control. The main window and
// the read-back window embed the same widget; controls keep their object names.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class DeviceSettingsForm;
}

class DeviceSettingsForm : public QWidget {
    Q_OBJECT
public:
    explicit DeviceSettingsForm(QWidget* parent = nullptr);
    ~DeviceSettingsForm() override;

    Ui::DeviceSettingsForm& ui() { return *ui_; }
    // Header, Ethernet, loop and mode groups: what the card area's group
    // switches; the GSM and output groups are switched page by page.
    QWidget* core() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateMask();
    std::unique_ptr<Ui::DeviceSettingsForm> ui_;
};
