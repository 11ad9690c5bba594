/*
 * Shows the settings block read from a device in a window where nothing can be edited. The
 * constructor builds the frame once around the same settings form the main window uses, hides what
 * a read-back does not fill and disables the rest. ShowReadBack then lays the raw block over an
 * empty card and copies it field by field into the controls. The window is kept and used again for
 * later reads, so each call has to overwrite or reset what the one before left behind.
 */
#include "editor/tform2.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <array>
#include <cstring>

#include "db/card.h"
#include "editor/combo_texts.h"
#include "editor/device_settings_form.h"
#include "editor/gsm_address.h"
#include "editor/program_icon.h"
#include "editor/shown_text.h"
#include "locale/cp1251_text.h"
#include "ui_device_settings_form.h"

namespace {

// The window has a fixed size, and the close button is placed from these two numbers.
constexpr int kClientWidth = 1022;
constexpr int kClientHeight = 460;
// The settings area of the main window, below this window's group title.
constexpr QRect kGroupArea(4, 4, 1016, 452);
// Starts 16 pixels below the top of the group box, which leaves its title visible.
constexpr QRect kSettingsArea(4, 20, 1016, 419);

template <std::size_t N>
QString Text(const char (&field)[N]) {
    return FromCp1251(CardText(field));
}

// Boxes are found by object name, prefix plus 1 to 4: "GateIP1_" leads to GateIP1_1 up to
// GateIP1_4, "Mask" to Mask1 up to Mask4. Renaming a box in the form breaks the lookup without a
// compile error.
void SetOctets(QWidget* root, const QString& prefix, const std::uint8_t (&bytes)[4]) {
    for (int i = 0; i < 4; ++i)
        ShowText(root->findChild<QLineEdit*>(prefix + QString::number(i + 1)), QString::number(bytes[i]));
}

// Uses the same naming rule as SetOctets, but for an address that the card keeps as text.
void SetGsmAddress(QWidget* root, const QString& prefix, const QString& address) {
    const std::array<QString, 4> parts = SplitGsmAddress(address);
    for (int i = 0; i < 4; ++i) ShowText(root->findChild<QLineEdit*>(prefix + QString::number(i + 1)), parts[i]);
}

// NumberOr(0, 120) gives "120" and NumberOr(45, 120) gives "45", so a stored zero is displayed as
// the default.
QString NumberOr(unsigned value, unsigned shownForZero) {
    return QString::number(value == 0 ? shownForZero : value);
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QString::fromUtf8(kReadBackCaption));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    GroupBox1 = new QGroupBox(QStringLiteral("Считанные настройки"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(kGroupArea);
    auto* extra = new QGroupBox(QStringLiteral("Дополнительная информация"), GroupBox1);
    extra->setObjectName(QStringLiteral("GroupBox2"));
    extra->setGeometry(644, 280, 366, 44);
    auto* idLabel = new QLabel(QStringLiteral("Результат программирования (ID)"), extra);
    idLabel->setObjectName(QStringLiteral("lblProgID1"));
    idLabel->setGeometry(8, 18, 200, 21);
    ProgID1 = new QLineEdit(QStringLiteral("0"), extra);
    ProgID1->setObjectName(QStringLiteral("ProgID1"));
    ProgID1->setGeometry(208, 18, 40, 21);

    // A child of the window and not of GroupBox1, so disabling the group does not lock the tabs in
    // the form. raise() puts it above the group box whose area it covers.
    settings_ = new DeviceSettingsForm(this);
    settings_->setGeometry(kSettingsArea);
    settings_->raise();
    Ui::DeviceSettingsForm& d = settings_->ui();
    // Called when the line edits exist, the ID box included, and before ShowText first fills them.
    RememberTypingLimits(this);

    d.VersionCombo->setItemText(0, QStringLiteral("меньше 43.33"));
    d.VersionCombo->setItemText(1, QStringLiteral("43.33 и выше"));
    // ShowReadBack sets none of these fields, so visible boxes would look like empty values read
    // from the device.
    for (QWidget* w : std::initializer_list<QWidget*>{
             d.SpeedButton2, d.lblPPPLogin, d.PPPLoginEdit, d.lblPPPPass, d.PPPPassEdit, d.lblPUK1_Edit,
             d.PUK1_Edit, d.lblNumber1_Edit, d.Number1_Edit, d.lblSIM_ID1_Edit, d.SIM_ID1_Edit, d.lblPUK2_Edit,
             d.PUK2_Edit, d.lblNumber2_Edit, d.Number2_Edit, d.lblSIM_ID2_Edit, d.SIM_ID2_Edit})
        w->hide();

    // Read-only: the groups are disabled, the tab sheets too, while the tabs stay switchable.
    GroupBox1->setEnabled(false);
    settings_->core()->setEnabled(false);
    for (QWidget* sheet : std::initializer_list<QWidget*>{d.MainGSM_Sheet, d.BalanceSheet, d.Add_GSM_Sheet})
        sheet->setEnabled(false);
    for (int page = 0; page < d.PageControl2->count(); ++page) d.PageControl2->widget(page)->setEnabled(false);

    // activated reports a choice by the user and not setCurrentIndex, which is why ShowReadBack
    // calls RelayComboBox1Change itself.
    for (QComboBox* relay : {d.RelayComboBox1, d.RelayComboBox2})
        connect(relay, &QComboBox::activated, this, [this, relay] { RelayComboBox1Change(relay); });

    // The button lands at x = 1022 - 14 - 100 = 908 and y = 460 - 14 - 28 = 418, which overlaps
    // the settings area down to y = 439. Being created after settings_->raise(), it lies on top
    // and can be clicked.
    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // In the free corner under the programming result.
    Button1->setGeometry(kClientWidth - 14 - 100, kClientHeight - 14 - 28, 100, 28);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Closing ends exec() but does not delete the window; ShowReadBackWindow finds it again as a child
// of the main window.
void TForm2::Button1Click() { close(); }

void TForm2::RelayComboBox1Change(QObject* sender) {
    if (auto* relay = qobject_cast<QComboBox*>(sender))
        settings_->ui().Label40->setText(RelayProfileDescription(relay->currentIndex()));
}

// The block must hold at least kSettingsSize bytes and reach byte 357, because the result ID is
// read from bytes 356 (low) and 357 (high): 0x34 and 0x12 show as 1234. The firmware generation is
// passed separately and not taken from the block.
void TForm2::ShowReadBack(const std::uint8_t* block, int generation) {
    Ui::DeviceSettingsForm& d = settings_->ui();
    QWidget* root = settings_;
    // The block has the card layout up to its end; the rest of the record stays empty.
    SettingsEntry_v20 s = EmptyCard();
    // A raw copy, so the start of SettingsEntry_v20 must match the device's block byte for byte.
    // Moving or resizing a field there would shift the values shown here.
    std::memcpy(&s, block, kSettingsSize);
    s.Mac[0] = 0;

    ShowText(d.CodeUoo, QString::number(std::uint32_t{s.KodUoo}));
    SetOctets(root, QStringLiteral("GateIP1_"), s.GateIP1);
    SetOctets(root, QStringLiteral("GateIP2_"), s.GateIP2);
    SetOctets(root, QStringLiteral("Mask"), s.Mask);
    SetOctets(root, QStringLiteral("IPLoc"), s.IPLoc);
    SetOctets(root, QStringLiteral("IPRem1_"), s.IPRem1);
    SetOctets(root, QStringLiteral("IPRem2_"), s.IPRem2);
    for (int i = 0; i < 6; ++i)
        ShowText(root->findChild<QLineEdit*>(QStringLiteral("Mac%1").arg(i + 1)), HexText(s.Mac[i], 2));
    ShowText(d.PortLoc, QString::number(GetPort(s.PortLoc)));
    ShowText(d.PortRem1, QString::number(GetPort(s.PortRem1)));
    ShowText(d.PortRem2, QString::number(GetPort(s.PortRem2)));
    // The same boxes as in ShowCard: flags of 0x09, for example, tick IndicZU and UseEthPriority.
    d.IndicZU->setChecked(s.Flags & 0x01);
    d.BatteryControl->setChecked(s.Flags & 0x02);
    d.UseEthPriority->setChecked(s.Flags & 0x08);
    d.UseGsmPriority->setChecked(s.Flags & 0x10);
    const std::array<QComboBox*, 6> cords = {d.Cord1, d.Cord2, d.Cord3, d.Cord4, d.Cord5, d.Cord6};
    for (int i = 0; i < 6; ++i) cords[i]->setCurrentIndex(s.Cord[i]);
    ShowText(d.Pin1Edit, Text(s.Pin1));
    ShowText(d.Pin2Edit, Text(s.Pin2));
    SetGsmAddress(root, QStringLiteral("Ip1GsmEdit_"), Text(s.Ip1Gsm));
    SetGsmAddress(root, QStringLiteral("Ip2GsmEdit_"), Text(s.Ip2Gsm));
    ShowText(d.Port1GsmEdit, Text(s.Port1Gsm));
    ShowText(d.Port2GsmEdit, Text(s.Port2Gsm));
    ShowText(d.APN1Edit, Text(s.APN1));
    ShowText(d.APN2Edit, Text(s.APN2));
    ShowText(d.LoginGsm1Edit, Text(s.LoginGsm1));
    ShowText(d.LoginGsm2Edit, Text(s.LoginGsm2));
    ShowText(d.PassGsm1Edit, Text(s.PassGsm1));
    ShowText(d.PassGsm2Edit, Text(s.PassGsm2));
    ShowText(d.RCControl, NumberOr(s.RCControl, 120));
    d.RelayComboBox1->setCurrentIndex(s.Relay[0]);
    d.RelayComboBox2->setCurrentIndex(s.Relay[1]);
    // The caller fills the window before exec() shows it, when isVisible() would still be false;
    // isHidden() tells whether the tabs themselves were switched off.
    if (!d.PageControl2->isHidden())
        RelayComboBox1Change(d.PageControl2->currentIndex() == 0 ? d.RelayComboBox1 : d.RelayComboBox2);
    // The SIM boxes follow the PINs and not the UseSim field as in ShowCard: a PIN that is not
    // empty ticks its SIM.
    d.UseSim1->setChecked(s.Pin1[0] != '\0');
    d.UseSim2->setChecked(s.Pin2[0] != '\0');
    ShowText(d.balCritical, NumberOr(s.BalCritical, 10));
    ShowText(d.balCodeSim1, Text(s.BalCodeSim1));
    ShowText(d.balCodeSim2, Text(s.BalCodeSim2));
    ShowText(d.balPhoneSim1, Text(s.BalPhoneSim1));
    ShowText(d.balPhoneSim2, Text(s.BalPhoneSim2));
    // Likewise derived: one balance code is enough to tick the box, whatever BalEnable holds.
    d.balEnable->setChecked(s.BalCodeSim1[0] != '\0' || s.BalCodeSim2[0] != '\0');
    ShowText(d.timeEthEdit, NumberOr(s.TimeEth, 60));
    ShowText(d.timeGsmEdit, NumberOr(s.TimeGsm, 60));
    ShowText(d.timePassEdit, QString::number(s.TimePass));
    d.zumProfCombo->setCurrentIndex(s.ZumProf);
    // Generation 1 selects index 0 and generation 2 index 1. Another value leaves the selector as
    // it was, and the visibility below follows that selection.
    if (generation == 1 || generation == 2) d.VersionCombo->setCurrentIndex(generation - 1);
    // Set in both directions, since the window may have shown a device of the other generation
    // before.
    const bool lateFirmware = d.VersionCombo->currentIndex() >= 1;
    for (QWidget* w : std::initializer_list<QWidget*>{d.Label56, d.Label57, d.Label58, d.timePassEdit, d.zumProfCombo})
        w->setVisible(lateFirmware);
    // The image CRC: what the card's programming result ID is compared with.
    ShowText(ProgID1, HexText(static_cast<unsigned>(block[356] | block[357] << 8), 4));
}
