// The rules that switch dependent controls, driven as the operator does.
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include "editor/card_form/combo_texts.h"
#include "tform1_fixture.h"

// Every test starts in edit mode on one used card in slot 0, because the controls can be switched
// only there. Ticks, picks and presses then go through the form's own handlers, and the tests read
// the state of the other controls.
class InterlocksTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        auto db = std::make_unique<CardTables>();  // 7 MB: not on the stack
        db->cards[0] = RealisticCard(100, 0x50);
        WriteDatabase(*db);
        StartWindow();
        EnterEditMode();
    }
    bool On(const char* name) { return W(name)->isEnabled(); }
};

TEST_F(InterlocksTest, SimBoxSwitchesItsNineFieldsAndKeepsTheirTexts) {
    const char* sim1[] = {"Pin1Edit",     "Ip1GsmEdit_1", "Ip1GsmEdit_2",  "Ip1GsmEdit_3", "Ip1GsmEdit_4",
                          "Port1GsmEdit", "APN1Edit",     "LoginGsm1Edit", "PassGsm1Edit"};
    // Only the enabled state follows the box; the texts stay, so ticking it again brings the
    // fields back as they were.
    Tick("UseSim1", false);
    for (const char* f : sim1) EXPECT_FALSE(On(f)) << f;
    EXPECT_TRUE(On("Pin2Edit"));
    EXPECT_EQ(Text("Pin1Edit"), QString("1234"));
    Tick("UseSim1", true);
    for (const char* f : sim1) EXPECT_TRUE(On(f)) << f;
    EXPECT_EQ(Text("APN1Edit"), QString("internet.mts.ru"));
}

TEST_F(InterlocksTest, BalanceCheckOffEmptiesOnlyThePhones) {
    // Gives the second phone a known text, so that finding it empty below means that the box was
    // cleared.
    Set("balPhoneSim2", "89990000000");
    Tick("balEnable", false);
    for (const char* f : {"balCritical", "balCodeSim1", "balCodeSim2", "balPhoneSim1", "balPhoneSim2"})
        EXPECT_FALSE(On(f)) << f;
    EXPECT_TRUE(Text("balPhoneSim1").isEmpty());
    EXPECT_TRUE(Text("balPhoneSim2").isEmpty());
    EXPECT_EQ(Text("balCritical"), QString("50"));
    EXPECT_EQ(Text("balCodeSim2"), QString("#102#"));
    Tick("balEnable", true);
    EXPECT_TRUE(On("balPhoneSim1"));
    // Switching the check on again does not bring the phones back; the operator has to enter them
    // anew.
    EXPECT_TRUE(Text("balPhoneSim1").isEmpty());
}

TEST_F(InterlocksTest, PriorityBoxesSwitchTheirIntervals) {
    EXPECT_TRUE(On("timeEthEdit"));  // the card has the Ethernet priority bit
    EXPECT_FALSE(On("timeGsmEdit"));
    Tick("UseEthPriority", false);
    Tick("UseGsmPriority", true);
    EXPECT_FALSE(On("timeEthEdit"));
    EXPECT_TRUE(On("timeGsmEdit"));
    EXPECT_EQ(Text("timeEthEdit"), QString("30"));
}

TEST_F(InterlocksTest, OnlyOneControlLoopThePickedOneWins) {
    // Item 4 is the control loop, and the card has one in loop 4. Picking 4 in loop 5 clears loop
    // 4, and picking it in loop 3 then clears loop 5, so the latest pick is the one left.
    Pick("Cord2", 0);
    Pick("Cord5", 4);
    Pick("Cord3", 4);
    EXPECT_EQ(Item("Cord3"), 4);
    EXPECT_EQ(Item("Cord5"), 0);
    EXPECT_EQ(Item("Cord4"), 0);  // the card's own control loop went too
}

TEST_F(InterlocksTest, PassThroughLoopsOnlyBehindAnEntranceLoop) {
    // Item 1 is no entrance loop, so the 6 picked next falls straight back to 0.
    Pick("Cord1", 1);
    Pick("Cord4", 6);
    EXPECT_EQ(Item("Cord4"), 0);
    EXPECT_FALSE(On("timePassEdit"));

    Pick("Cord1", 5);
    EXPECT_TRUE(On("timePassEdit"));
    Pick("Cord4", 6);
    // The same item 5 that makes loop 1 the entrance is a pass-through type in a later loop.
    Pick("Cord6", 5);
    EXPECT_EQ(Item("Cord4"), 6);
    EXPECT_EQ(Item("Cord6"), 5);

    // Taking the entrance away resets the loops that depended on it and switches the delay off.
    Pick("Cord1", 2);
    EXPECT_EQ(Item("Cord4"), 0);
    EXPECT_EQ(Item("Cord6"), 0);
    EXPECT_FALSE(On("timePassEdit"));
}

TEST_F(InterlocksTest, OlderFirmwareHidesDelayAndOkOutputButKeepsThem) {
    // The entrance loop comes first, so that the delay box is enabled and hiding it can be told
    // apart from disabling it.
    Pick("Cord1", 5);
    Pick("VersionCombo", 0);
    for (const char* w : {"Label56", "timePassEdit", "Label57", "Label58", "zumProfCombo"})
        EXPECT_TRUE(W(w)->isHidden()) << w;
    EXPECT_TRUE(On("timePassEdit"));
    EXPECT_EQ(Text("timePassEdit"), QString("30"));
    // The group around the fields stays; only the controls that the older firmware lacks are
    // hidden.
    EXPECT_FALSE(W("GroupBox7")->isHidden());
    Pick("VersionCombo", 1);
    EXPECT_FALSE(W("zumProfCombo")->isHidden());
}

TEST_F(InterlocksTest, DescriptionFollowsTheFrontOutputTab) {
    auto* tabs = W<QTabWidget>("PageControl2");
    auto* label = W<QLabel>("Label40");
    tabs->setCurrentIndex(1);
    EXPECT_EQ(label->text(), RelayProfileDescription(4));  // the card's output 2
    // The description must follow a pick on the front tab at once, without a change of tab.
    Pick("RelayComboBox2", 6);
    EXPECT_EQ(label->text(), RelayProfileDescription(6));
    tabs->setCurrentIndex(0);
    EXPECT_EQ(label->text(), RelayProfileDescription(1));
    for (int item = 0; item < kRelayProfileCount; ++item) EXPECT_FALSE(RelayProfileDescription(item).isEmpty());
}

TEST_F(InterlocksTest, NewMacKeepsTheZeroFirstByteAndNeverDrawsFF) {
    const QRegularExpression hexByte("^[0-9A-F]{2}$");
    // 200 presses draw 5 bytes each, 1000 in all; if FF were as likely as any other byte, it would
    // turn up about four times (1000 / 256).
    for (int press = 0; press < 200; ++press) {
        Press("SpeedButton2");
        EXPECT_EQ(Text("Mac1"), QString("00"));
        for (const char* box : {"Mac2", "Mac3", "Mac4", "Mac5", "Mac6"}) {
            ASSERT_TRUE(hexByte.match(Text(box)).hasMatch()) << Text(box).toStdString();
            ASSERT_NE(Text(box), QString("FF"));
        }
    }
}

TEST_F(InterlocksTest, EditBoxesRefuseCharactersWindows1251CannotHold) {
    auto* edit = W<QLineEdit>("Edit1");
    edit->clear();
    edit->setFocus();
    // Typed key by key as an operator would. The euro sign has a place in Windows-1251 and stays;
    // the other two have none, and the emoji takes two UTF-16 units in a QString, neither of which
    // may be left behind.
    TypeInto(edit, "Дом €");
    TypeInto(edit, "漢");
    TypeInto(edit, "😀");
    EXPECT_EQ(edit->text(), QString("Дом €"));
}
