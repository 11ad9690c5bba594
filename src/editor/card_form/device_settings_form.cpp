#include "editor/card_form/device_settings_form.h"

#include <QRegion>

#include "db/card/choice_texts.h"
#include "ui_device_settings_form.h"

namespace {

template <std::size_t N>
void FillList(QComboBox* list, const std::array<std::string_view, N>& items) {
    for (std::string_view item : items) list->addItem(QString::fromUtf8(item.data(), qsizetype(item.size())));
}

}  // namespace

DeviceSettingsForm::DeviceSettingsForm(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::DeviceSettingsForm>()) {
    ui_->setupUi(this);
    // The printouts name the stored values by the same texts.
    Ui::DeviceSettingsForm& d = *ui_;
    FillList(d.VersionCombo, kFirmwareNames);
    d.VersionCombo->setCurrentIndex(1);
    FillList(d.Cord1, kFirstLoopItems);
    for (QComboBox* loop : {d.Cord2, d.Cord3, d.Cord4, d.Cord5, d.Cord6}) FillList(loop, kOtherLoopItems);
    FillList(d.zumProfCombo, kOkProfileNames);
    for (QComboBox* relay : {d.RelayComboBox1, d.RelayComboBox2}) FillList(relay, kRelayProfileNames);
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
