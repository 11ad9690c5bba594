/*
 * Builds a read-only copy of the device settings form and fills it from a settings block read from
 * a device. When a card table is given, the card with the block's code is put through the same
 * controls first and its shown values are kept. The device's values then replace them, and
 * controls whose text differs are coloured and given the card's value as tooltip. Marks from the
 * previous showing are removed before each new one. The outcome leaves the window as the
 * matchesCard signal or as the dialog result that asks for a new card.
 */
#include "editor/read_back/tform2.h"

#include <QCheckBox>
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

#include "db/card/card_lookup.h"
#include "db/card/read_back_check.h"
#include "editor/card_form/card_controls.h"
#include "editor/card_form/combo_texts.h"
#include "editor/card_form/device_settings_form.h"
#include "editor/card_form/gsm_address.h"
#include "editor/shared/program_icon.h"
#include "editor/card_form/shown_text.h"
#include "ui_device_settings_form.h"

namespace {

constexpr int kClientWidth = 1022;
constexpr int kClientHeight = 460;
// The settings area of the main window, below this window's group title.
constexpr QRect kGroupArea(4, 4, 1016, 452);
constexpr QRect kSettingsArea(4, 20, 1016, 419);
constexpr const char* kMarkStyle = "background-color: #ffc0c0;";

QString CheckText(bool on) { return on ? QStringLiteral("включено") : QStringLiteral("выключено"); }

}  // namespace

// Builds the fixed-size window once; ShowReadBack can then be called on it repeatedly. The parts
// that depend on a card table start hidden, and ShowReadBack decides their visibility each time.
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
    // The card's last programming result beside what the device holds.
    auto* cardIdLabel = new QLabel(QStringLiteral("в карточке"), extra);
    cardIdLabel->setObjectName(QStringLiteral("lblCardProgID"));
    cardIdLabel->setGeometry(252, 18, 68, 21);
    CardProgID = new QLineEdit(extra);
    CardProgID->setObjectName(QStringLiteral("CardProgID"));
    CardProgID->setGeometry(322, 18, 40, 21);
    for (QWidget* w : std::initializer_list<QWidget*>{cardIdLabel, CardProgID}) w->hide();

    // The form is a child of the window, not of GroupBox1, though it lies over it. It therefore
    // has to be raised, and disabling GroupBox1 does not reach its controls.
    settings_ = new DeviceSettingsForm(this);
    settings_->setGeometry(kSettingsArea);
    settings_->raise();
    Ui::DeviceSettingsForm& d = settings_->ui();
    RememberTypingLimits(this);

    d.VersionCombo->setItemText(0, QStringLiteral("меньше 43.33"));
    d.VersionCombo->setItemText(1, QStringLiteral("43.33 и выше"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{d.SpeedButton2, d.lblPPPLogin, d.PPPLoginEdit, d.lblPPPPass, d.PPPPassEdit,
                                         d.lblPUK1_Edit, d.PUK1_Edit, d.lblNumber1_Edit, d.Number1_Edit,
                                         d.lblSIM_ID1_Edit, d.SIM_ID1_Edit, d.lblPUK2_Edit, d.PUK2_Edit,
                                         d.lblNumber2_Edit, d.Number2_Edit, d.lblSIM_ID2_Edit, d.SIM_ID2_Edit})
        w->hide();

    // Read-only: the groups are disabled, the tab sheets too, while the tabs stay switchable.
    GroupBox1->setEnabled(false);
    settings_->core()->setEnabled(false);
    for (QWidget* sheet : std::initializer_list<QWidget*>{d.MainGSM_Sheet, d.BalanceSheet, d.Add_GSM_Sheet})
        sheet->setEnabled(false);
    for (int page = 0; page < d.PageControl2->count(); ++page) d.PageControl2->widget(page)->setEnabled(false);

    // QComboBox::activated comes only from the operator's own choice. FillControls sets the index
    // in code and so calls RelayComboBox1Change itself.
    for (QComboBox* relay : {d.RelayComboBox1, d.RelayComboBox2})
        connect(relay, &QComboBox::activated, this, [this, relay] { RelayComboBox1Change(relay); });

    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // In the free corner under the programming result.
    Button1->setGeometry(kClientWidth - 14 - 100, kClientHeight - 14 - 28, 100, 28);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    // Beside it, for a device whose code has no card.
    CreateCardButton = new QPushButton(QStringLiteral("Создать карточку"), this);
    CreateCardButton->setObjectName(QStringLiteral("CreateCardButton"));
    CreateCardButton->setGeometry(Button1->x() - 8 - 140, Button1->y(), 140, 28);
    CreateCardButton->hide();
    // Ends the dialog with 2, which differs from QDialog's Rejected (0) and Accepted (1), so the
    // caller can tell this request from a plain close.
    connect(CreateCardButton, &QPushButton::clicked, this, [this] { done(kCreateCard); });

    // The comparison's outcome, under the programming result and outside the disabled group so it reads clearly.
    CompareResult = new QLabel(this);
    CompareResult->setObjectName(QStringLiteral("CompareResult"));
    CompareResult->setGeometry(652, 336, 358, 24);
    QFont bold = CompareResult->font();
    bold.setBold(true);
    CompareResult->setFont(bold);
    CompareResult->hide();

    // Taken while nothing is marked yet, since marking overwrites the tooltip and ClearMarks
    // restores it from here. A control added to the form after this point would get an empty
    // tooltip back.
    for (QWidget* w : settings_->findChildren<QWidget*>()) plainToolTips_.insert(w, w->toolTip());

    // Centres by subtracting the window's own middle: on a free area of 1920 by 1080 at the
    // origin, (959, 539) less (510, 229) puts the corner at (449, 310).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TForm2::Button1Click() { close(); }

// Shows the profile description for the sender's current index; a sender that is not a combo box
// is ignored.
void TForm2::RelayComboBox1Change(QObject* sender) {
    if (auto* relay = qobject_cast<QComboBox*>(sender))
        settings_->ui().Label40->setText(RelayProfileDescription(relay->currentIndex()));
}

// The block must hold at least kSettingsSize bytes, and also bytes 356 and 357 for the CRC.
// Without a table the block is just shown; with one it is compared, or the button to create a card
// appears when no card in use has its code.
void TForm2::ShowReadBack(const std::uint8_t* block, int generation, const CardTable* cards) {
    // The block has the card layout up to its end; the rest of the record stays empty.
    SettingsEntry_v20 s = EmptyCard();
    std::memcpy(&s, block, kSettingsSize);
    // The low byte comes first: 0x34 at 356 and 0x12 at 357 give 0x1234.
    const std::uint16_t imageCrc = static_cast<std::uint16_t>(block[356] | block[357] << 8);
    ClearMarks();

    // Null both without a table and without a matching card; the visibility calls at the end tell
    // the two apart.
    const SettingsEntry_v20* card = cards ? FindCardInUse(*cards, s.KodUoo) : nullptr;
    if (card) {
        // The card's values as these controls would show them, then the device's over them.
        const ReadBackCheck check = CheckReadBack(block, generation, *card);
        // The controls serve as the formatter for both sides, so the marks compare what the
        // operator would read and not raw bytes. The card has to go in first and the device last,
        // because MarkDifferences takes the controls' present contents as the device's.
        FillControls(check.expected, check.cardGeneration);
        const QHash<QWidget*, QString> cardValues = ShownValues();
        FillControls(s, generation);
        MarkDifferences(cardValues);
        // The verdict and the count come from CheckReadBack, not from the number of marked
        // controls.
        CompareResult->setText(check.Equal() ? QString::fromUtf8(kReadBackEqualText)
                                             : QString::fromUtf8(kReadBackDifferText).arg(check.Count()));
        ShowText(CardProgID, ProgIdShown(card->ProgID));
        // The slot is the card's distance from the start of the table, so FindCardInUse must
        // return a pointer into that same table.
        if (check.Equal()) emit matchesCard(static_cast<int>(card - cards->data()));
    } else {
        FillControls(s, generation);
        CompareResult->setText(QString::fromUtf8(kReadBackNoCardText).arg(std::uint32_t{s.KodUoo}));
        CardProgID->clear();
    }
    CompareResult->setVisible(cards != nullptr);
    CreateCardButton->setVisible(cards != nullptr && card == nullptr);
    CardProgID->setVisible(cards != nullptr);
    GroupBox1->findChild<QLabel*>(QStringLiteral("lblCardProgID"))->setVisible(cards != nullptr);
    // The image CRC: what the card's programming result ID is compared with.
    ShowText(ProgID1, ProgIdShown(imageCrc));
}

// Writes one record into the controls, for the card's expected values and the device's alike. Both
// passes must set the same controls, or a value left from the first would pass for the device's in
// the comparison.
void TForm2::FillControls(const SettingsEntry_v20& s, int generation) {
    Ui::DeviceSettingsForm& d = settings_->ui();
    QWidget* root = settings_;
    // A field that starts at or beyond kSettingsSize is not part of the image, so its text box is
    // left alone.
    const auto inBlock = [](std::string_view field) { return ControlField(field).offset < kSettingsSize; };

    ShowText(d.CodeUoo, QString::number(std::uint32_t{s.KodUoo}));
    for (const QuadControl& c : kOctetControls) {
        const std::span<const std::uint8_t> bytes = FieldBytes(s, ControlField(c.field));
        for (int i = 0; i < 4; ++i) ShowText(FindBox(root, c.prefix, i + 1), QString::number(bytes[i]));
    }
    // Every device's MAC address starts with a zero byte, whatever it sent.
    for (int i = 0; i < 6; ++i) ShowText(FindBox(root, "Mac", i + 1), HexText(i == 0 ? 0 : s.Mac[i], 2));
    // Each tick box stands for one mask in Flags and is on when that bit is set.
    for (const FlagControl& f : kFlagControls) root->findChild<QCheckBox*>(f.box)->setChecked(s.Flags & f.bit);
    const std::array<QComboBox*, 6> cords = {d.Cord1, d.Cord2, d.Cord3, d.Cord4, d.Cord5, d.Cord6};
    for (int i = 0; i < 6; ++i) cords[i]->setCurrentIndex(s.Cord[i]);
    for (const TextControl& t : kTextControls) {
        if (QLineEdit* box = FindBox(root, t.box); box && inBlock(t.field)) ShowText(box, FieldShownText(s, t.field));
    }
    for (const QuadControl& c : kGsmAddressControls) {
        const std::array<QString, 4> parts = SplitGsmAddress(FieldShownText(s, c.field));
        for (int i = 0; i < 4; ++i) ShowText(FindBox(root, c.prefix, i + 1), parts[i]);
    }
    for (const NumberControl& n : kNumberControls) ShowText(FindBox(root, n.box), NumberShown(s, n));
    d.RelayComboBox1->setCurrentIndex(s.Relay[0]);
    d.RelayComboBox2->setCurrentIndex(s.Relay[1]);
    // One label serves both relays, so it describes the one on the open page: page 0 gives relay
    // 1, any other page relay 2.
    if (!d.PageControl2->isHidden())
        RelayComboBox1Change(d.PageControl2->currentIndex() == 0 ? d.RelayComboBox1 : d.RelayComboBox2);
    // The image carries no SIM use and no balance switch: they follow from what it left.
    d.UseSim1->setChecked(!d.Pin1Edit->text().isEmpty());
    // These ticks read the text boxes, so they must come after the loops that fill them. A PIN
    // that is not empty ticks its SIM, and one balance code out of two is enough for balEnable.
    d.UseSim2->setChecked(!d.Pin2Edit->text().isEmpty());
    d.balEnable->setChecked(!d.balCodeSim1->text().isEmpty() || !d.balCodeSim2->text().isEmpty());
    d.zumProfCombo->setCurrentIndex(s.ZumProf);
    // Generation 1 selects index 0 and hides the five controls below; generation 2 selects index 1
    // and shows them. Any other value keeps the index already set, and visibility follows that.
    if (generation == 1 || generation == 2) d.VersionCombo->setCurrentIndex(generation - 1);
    const bool lateFirmware = d.VersionCombo->currentIndex() >= 1;
    for (QWidget* w : std::initializer_list<QWidget*>{d.Label56, d.Label57, d.Label58, d.timePassEdit, d.zumProfCombo})
        w->setVisible(lateFirmware);
}

// Covers the line edits, combo boxes and tick boxes under settings_. The two programming result
// boxes belong to GroupBox1 and so stay out of the comparison.
QHash<QWidget*, QString> TForm2::ShownValues() const {
    QHash<QWidget*, QString> values;
    for (QLineEdit* box : settings_->findChildren<QLineEdit*>()) values.insert(box, box->text());
    for (QComboBox* combo : settings_->findChildren<QComboBox*>()) values.insert(combo, combo->currentText());
    for (QCheckBox* check : settings_->findChildren<QCheckBox*>()) values.insert(check, CheckText(check->isChecked()));
    return values;
}

// Expects the device's values in the controls and the card's in `cardValues`. Both maps are
// collected from the same form, so each key finds its counterpart.
void TForm2::MarkDifferences(const QHash<QWidget*, QString>& cardValues) {
    const QHash<QWidget*, QString> deviceValues = ShownValues();
    for (auto it = cardValues.begin(); it != cardValues.end(); ++it) {
        QWidget* control = it.key();
        if (deviceValues.value(control) == it.value()) continue;
        control->setProperty(kDiffersProperty, true);
        control->setStyleSheet(QString::fromLatin1(kMarkStyle));
        // The control itself shows the device's value, so the card's goes into the tooltip. An
        // empty one is spelled out, or the tooltip would end after the colon.
        control->setToolTip(QStringLiteral("В карточке: ") +
                            (it.value().isEmpty() ? QStringLiteral("(пусто)") : it.value()));
    }
}

// The property records which controls were marked, so the rest keep their style and tooltip
// untouched. Without this step, marks from an earlier block would remain on controls that now
// agree.
void TForm2::ClearMarks() {
    for (QWidget* w : settings_->findChildren<QWidget*>()) {
        if (!w->property(kDiffersProperty).toBool()) continue;
        w->setProperty(kDiffersProperty, false);
        w->setStyleSheet(QString());
        w->setToolTip(plainToolTips_.value(w));
    }
}
