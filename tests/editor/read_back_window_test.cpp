// The read-back window filled from a settings block.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstring>
#include <gtest/gtest.h>

#include "db/card/card.h"
#include "editor/card_form/combo_texts.h"
#include "editor/read_back/tform2.h"
#include "tform1_fixture.h"

namespace {

// Fills TForm2 from a raw settings block and checks what its controls show. Fill lays a card's
// bytes into block, stamps a fixed CRC at the end and passes the block with a firmware generation
// to ShowReadBack; W and Text then find controls by object name. The cases cover the display rules
// for values, the controls that depend on the generation, and a form that has not been given a
// block. The form is never shown on screen, so visibility is tested with isHidden, as isVisible
// would be false for every control.
class ReadBackWindowTest : public testing::Test {
protected:
    // A block as a device sends it back: settings of a card, its CRC in the last two bytes.
    void Fill(const SettingsEntry_v20& card, int generation) {
        // Only the first kSettingsSize bytes of the card are taken, so card fields beyond them
        // cannot reach the window.
        std::memcpy(block, &card, kSettingsSize);
        // Low byte first: 0xCD then 0xAB is the number 0xABCD, expected in ProgID1 as "ABCD". The
        // value is fixed and not computed from the block.
        block[356] = 0xCD;
        block[357] = 0xAB;
        form.ShowReadBack(block, generation);
    }
    template <class T = QWidget>
    T* W(const char* name) {
        T* w = form.findChild<T*>(QString::fromUtf8(name));
        // The failure names the control before the null pointer is returned, because callers use
        // the result without checking it.
        if (!w) ADD_FAILURE() << "no control " << name;
        return w;
    }
    QString Text(const char* name) { return W<QLineEdit>(name)->text(); }

    TForm2 form;
    std::uint8_t block[kSettingsSize]{};
};

TEST_F(ReadBackWindowTest, ShowsTheBlockByItsOwnRules) {
    SettingsEntry_v20 card = RealisticCard(4000000001u, 0x77);
    // A value that must not appear: Mac1 is expected to read "00" whatever the block holds in this
    // byte.
    card.Mac[0] = 0x55;
    // Ports are stored high byte first: 0x17, 0x71 is 0x1771, or 6001.
    card.PortLoc[0] = 0x17;
    card.PortLoc[1] = 0x71;
    // Zeros here are expected as defaults, 120 for RCControl, 10 for BalCritical and 60 for both
    // TimeEth and TimeGsm, while a zero TimePass stays "0".
    card.RCControl = 0;
    card.BalCritical = 0;
    card.TimeEth = 0;
    card.TimeGsm = 0;
    card.TimePass = 0;
    card.Pin2[0] = 0;
    card.BalCodeSim1[0] = 0;
    card.BalCodeSim2[0] = 0;
    // The two relay values differ so that the check on Label40 can tell which one its text comes
    // from.
    card.Relay[0] = 2;
    card.Relay[1] = 5;
    card.Flags = 0x01 | 0x10;
    SetCardText(card.Ip2Gsm, "1.2.3");
    Fill(card, 2);

    EXPECT_EQ(Text("CodeUoo"), "4000000001");
    EXPECT_EQ(Text("GateIP1_1"), "192");
    EXPECT_EQ(Text("IPRem2_4"), "8");
    EXPECT_EQ(Text("Mac1"), "00");
    EXPECT_EQ(Text("Mac6"), "77");
    EXPECT_EQ(Text("PortLoc"), "6001");
    EXPECT_EQ(Text("PortRem1"), "7001");
    EXPECT_EQ(Text("RCControl"), "120");
    EXPECT_EQ(Text("balCritical"), "10");
    EXPECT_EQ(Text("timeEthEdit"), "60");
    EXPECT_EQ(Text("timeGsmEdit"), "60");
    EXPECT_EQ(Text("timePassEdit"), "0");
    EXPECT_EQ(Text("Ip1GsmEdit_1"), "91");
    EXPECT_EQ(Text("Ip1GsmEdit_4"), "20");
    // Three numbers for four boxes: "1.2.3" is expected as 1, 1, 2, 3, with the first number shown
    // twice and the rest moved one box right.
    const QString split[4] = {"1", "1", "2", "3"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Text(QStringLiteral("Ip2GsmEdit_%1").arg(i + 1).toUtf8().constData()), split[i]);
    EXPECT_EQ(Text("APN1Edit"), "internet.mts.ru");
    EXPECT_EQ(Text("balPhoneSim1"), "89161234567");
    EXPECT_TRUE(W<QCheckBox>("UseSim1")->isChecked());
    EXPECT_FALSE(W<QCheckBox>("UseSim2")->isChecked());
    EXPECT_FALSE(W<QCheckBox>("balEnable")->isChecked());
    EXPECT_TRUE(W<QCheckBox>("IndicZU")->isChecked());
    EXPECT_FALSE(W<QCheckBox>("BatteryControl")->isChecked());
    EXPECT_FALSE(W<QCheckBox>("UseEthPriority")->isChecked());
    EXPECT_TRUE(W<QCheckBox>("UseGsmPriority")->isChecked());
    EXPECT_EQ(W<QComboBox>("Cord4")->currentIndex(), 4);
    EXPECT_EQ(W<QComboBox>("zumProfCombo")->currentIndex(), 1);
    EXPECT_EQ(W<QComboBox>("VersionCombo")->currentText(), "43.33 и выше");
    EXPECT_FALSE(W("timePassEdit")->isHidden());
    EXPECT_FALSE(W("Label58")->isHidden());
    // The image CRC, what a card's programming result ID is compared with.
    EXPECT_EQ(Text("ProgID1"), "ABCD");

    EXPECT_EQ(W<QLabel>("Label40")->text(), RelayProfileDescription(2));
    // Turning the page must not switch the description to Relay[1], which is 5.
    W<QTabWidget>("PageControl2")->setCurrentIndex(1);
    EXPECT_EQ(W<QLabel>("Label40")->text(), RelayProfileDescription(2));
}

TEST_F(ReadBackWindowTest, GenerationOneHidesTheLateFirmwareControls) {
    SettingsEntry_v20 card = RealisticCard(5, 1);
    card.ZumProf = 0;
    card.TimePass = 0;
    Fill(card, 1);
    EXPECT_EQ(W<QComboBox>("VersionCombo")->currentText(), "меньше 43.33");
    for (const char* name : {"Label56", "Label57", "Label58", "timePassEdit", "zumProfCombo"})
        EXPECT_TRUE(W(name)->isHidden()) << name;
    // Any other generation leaves the selection.
    Fill(card, 7);
    // Index 0 is the choice left by the generation 1 fill above.
    EXPECT_EQ(W<QComboBox>("VersionCombo")->currentIndex(), 0);
}

TEST_F(ReadBackWindowTest, IsReadOnlyWithTheCardOnlyPartsHidden) {
    EXPECT_EQ(form.windowTitle(), "Чтение данных из УОО");
    EXPECT_EQ(form.size(), QSize(1022, 460));
    EXPECT_EQ(W<QGroupBox>("GroupBox1")->title(), "Считанные настройки");
    EXPECT_FALSE(W("GroupBox1")->isEnabled());
    EXPECT_FALSE(W("CodeUoo")->isEnabled());
    // The pages are disabled one by one while the tab widgets stay enabled, so the operator can
    // still turn pages but not edit.
    for (const char* sheet : {"MainGSM_Sheet", "BalanceSheet", "Add_GSM_Sheet", "TabSheet2", "TabSheet3"})
        EXPECT_FALSE(W(sheet)->isEnabled()) << sheet;
    EXPECT_TRUE(W("PageControl1")->isEnabled());
    EXPECT_TRUE(W("PageControl2")->isEnabled());
    EXPECT_EQ(W<QComboBox>("VersionCombo")->itemText(0), "меньше 43.33");
    for (const char* name :
         {"SpeedButton2", "PPPLoginEdit", "lblPPPPass", "PUK1_Edit", "Number2_Edit", "lblSIM_ID2_Edit", "SIM_ID1_Edit"})
        EXPECT_TRUE(W(name)->isHidden()) << name;
    EXPECT_FALSE(W("RCControl")->isHidden());
    // Searched directly because W would record a failure for a control that is meant to be absent.
    EXPECT_EQ(form.findChild<QWidget*>("NCardEdit"), nullptr);
    EXPECT_EQ(Text("ProgID1"), "0");
    EXPECT_EQ(W<QPushButton>("Button1")->text(), "Закрыть");
}

}  // namespace
