#include "editor/device_settings_form.h"

#include <QRegion>

#include "ui_device_settings_form.h"

DeviceSettingsForm::DeviceSettingsForm(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::DeviceSettingsForm>()) {
    ui_->setupUi(this);
    UpdateMask();
}

DeviceSettingsForm::~DeviceSettingsForm() = default;

QWidget* DeviceSettingsForm::core() const { return ui_->SettingsCore; }

void DeviceSettingsForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateMask();
}

// The area lies over a host group whose own controls sit in its gaps; the
// mask lets clicks and painting through everywhere but on the groups.
void DeviceSettingsForm::UpdateMask() {
    QRegion region;
    for (QWidget* child : ui_->SettingsCore->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        region += child->geometry().translated(ui_->SettingsCore->pos());
    region += ui_->GroupBox6->geometry();
    region += ui_->GroupBox7->geometry();
    setMask(region);
}
