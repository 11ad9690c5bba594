// ShowCard: the template for empty slots, number formats, the GSM split and
// the handlers it runs.
#include <QLabel>
#include <functional>

#include "editor/main_window/card_list_model.h"
#include "locale/cp1251_text.h"
#include "tform1_fixture.h"

// Tests here put a card, or the template, straight into form->database() and then move the
// selection, so they check what the form draws from given stored bytes, with neither edit mode nor
// a save in between. Grid rows count from 1 and slots from 0, which is why slot 9 is row 10.
class DisplayTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        StartWindow();
    }
    // Shows `card` from slot 9 (row 10).
    void Show(const SettingsEntry_v20& card) {
        form->database().cards[9] = card;
        // Going by way of row 1 makes the step to row 10 a change of selection even when slot 9
        // was already on show, as it is for the tests that call Show in a loop.
        SelectRow(1);
        SelectRow(10);
    }
};

TEST_F(DisplayTest, EmptySlotShowsTemplateAsNewerFirmwareWithoutFlagsSimsBalanceOrIdentity) {
    SettingsEntry_v20 templ = MakeTemplateCard(RealisticCard(123, 0x44));
    templ.KodUoo = 123;  // what a template never holds, to see it hidden
    SetCardText(templ.Pin1, "1111");
    templ.Mac[5] = 0x44;
    SetCardText(templ.BalPhoneSim1, "89160000000");
    templ.Flags = 0xFF;
    templ.Version = 1;
    form->database().templ = templ;
    SelectRow(2);
    // Row 3 is slot 2, which holds no card, so the boxes below are filled from the template set
    // above.
    SelectRow(3);
    // The template stores generation 1, which a used card shows as item 0 (see
    // SimUseBalanceAndFirmware); an empty slot shows item 1 all the same.
    EXPECT_EQ(Item("VersionCombo"), 1);
    for (const char* box :
         {"IndicZU", "BatteryControl", "UseEthPriority", "UseGsmPriority", "UseSim1", "UseSim2", "balEnable"})
        EXPECT_FALSE(Ticked(box)) << box;
    for (const char* box : {"Mac1", "Mac2", "Pin1Edit", "Pin2Edit", "CodeUoo", "balPhoneSim1"})
        EXPECT_TRUE(Text(box).isEmpty()) << box;
    EXPECT_EQ(Text("balCodeSim1"), QString("*100#"));
    EXPECT_EQ(Text("GateIP1_1"), QString("192"));
    EXPECT_EQ(Text("APN1Edit"), QString("internet.mts.ru"));
    EXPECT_EQ(form->database().templ.Flags, 0xFF);  // the display copy, not the template, is changed
}

TEST_F(DisplayTest, FirstMacByteIsForcedToZeroInTheTable) {
    SettingsEntry_v20 card = RealisticCard(1, 0x5E);
    card.Mac[0] = 0x12;
    Show(card);
    EXPECT_EQ(Text("Mac1"), QString("00"));
    EXPECT_EQ(Text("Mac2"), QString("1A"));
    EXPECT_EQ(Text("Mac6"), QString("5E"));
    // The zero is written back into the slot itself, so the stored card and the Mac1 box agree
    // afterwards.
    EXPECT_EQ(form->database().cards[9].Mac[0], 0);
}

TEST_F(DisplayTest, NumbersAndTheirDefaults) {
    struct Case {
        const char* what;
        std::function<void(SettingsEntry_v20&)> set;
        const char* box;
        const char* shown;
    };
    // The high port byte comes first: EA 60 is 234 * 256 + 96 = 60000, while the other order would
    // give 24810. The code 4294967295 is the largest 32-bit value and would read -1 if it passed
    // through a signed int. A stored 0 stands for a default in RCControl (120), BalCritical (10),
    // TimeEth and TimeGsm (60), but TimePass shows its 0 as it is. Program IDs are padded to four
    // hex digits, so 0xB reads 000B.
    const Case cases[] = {
        {"unsigned code", [](SettingsEntry_v20& c) { c.KodUoo = 4294967295u; }, "CodeUoo", "4294967295"},
        {"port bytes EA 60", [](SettingsEntry_v20& c) { c.PortLoc[0] = 0xEA, c.PortLoc[1] = 0x60; }, "PortLoc",
         "60000"},
        {"port 65535", [](SettingsEntry_v20& c) { SetPort(c.PortRem2, 65535); }, "PortRem2", "65535"},
        {"balance above the box's typing limit", [](SettingsEntry_v20& c) { c.BalCritical = 1000; }, "balCritical",
         "1000"},
        {"RCControl 0", [](SettingsEntry_v20& c) { c.RCControl = 0; }, "RCControl", "120"},
        {"RCControl 5", [](SettingsEntry_v20& c) { c.RCControl = 5; }, "RCControl", "5"},
        {"BalCritical 0", [](SettingsEntry_v20& c) { c.BalCritical = 0; }, "balCritical", "10"},
        {"TimeEth 0", [](SettingsEntry_v20& c) { c.TimeEth = 0; }, "timeEthEdit", "60"},
        {"TimeGsm 0", [](SettingsEntry_v20& c) { c.TimeGsm = 0; }, "timeGsmEdit", "60"},
        {"TimePass 0", [](SettingsEntry_v20& c) { c.TimePass = 0; }, "timePassEdit", "0"},
        {"ProgID", [](SettingsEntry_v20& c) { c.ProgID = 0x1A2B; }, "ProgID1", "1A2B"},
        {"PrevProgID", [](SettingsEntry_v20& c) { c.PrevProgID = 0xB; }, "ProgID2", "000B"},
    };
    for (const Case& c : cases) {
        // A fresh card for each case keeps one case's setter from leaking into the next.
        SettingsEntry_v20 card = RealisticCard(7, 0x30);
        c.set(card);
        Show(card);
        EXPECT_EQ(Text(c.box), QString(c.shown)) << c.what;
    }
}

TEST_F(DisplayTest, GsmAddressIsSplitFromTheRight) {
    struct Case {
        const char* stored;
        const char* boxes[4];
    };
    // Pieces are cut off at the last dot and fill the boxes from the fourth back to the first;
    // once no dot is left, the remaining text goes into every box still to fill. So 10.0.5 gives
    // 5, then 0, then 10 in both box 2 and box 1, and abc lands in all four. Pieces stay text,
    // which keeps the leading zeros of 010.
    const Case cases[] = {
        {"10.20.30.40", {"10", "20", "30", "40"}},
        {"010.000.001.200", {"010", "000", "001", "200"}},
        {"10.0.5", {"10", "10", "0", "5"}},
        {"abc", {"abc", "abc", "abc", "abc"}},
        {"", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SettingsEntry_v20 card = RealisticCard(7, 0x30);
        SetCardText(card.Ip1Gsm, c.stored);
        Show(card);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Text(("Ip1GsmEdit_" + std::to_string(i + 1)).c_str()), QString(c.boxes[i])) << c.stored;
    }
}

TEST_F(DisplayTest, SimUseBalanceAndFirmware) {
    SettingsEntry_v20 card = RealisticCard(7, 0x30);
    card.UseSim = 2;
    Show(card);
    EXPECT_FALSE(Ticked("UseSim1"));
    EXPECT_TRUE(Ticked("UseSim2"));
    EXPECT_FALSE(SwitchedOn("Pin1Edit"));
    EXPECT_TRUE(SwitchedOn("Pin2Edit"));

    // 7 has the bits of both 1 and 2 set, yet neither box is ticked: the value is compared as a
    // whole, not read as a mask.
    card.UseSim = 7;
    card.BalEnable = 0;  // phones stored, but not shown while the check is off
    card.Version = 1;
    Show(card);
    EXPECT_FALSE(Ticked("UseSim1"));
    EXPECT_FALSE(Ticked("UseSim2"));
    EXPECT_TRUE(Text("balPhoneSim1").isEmpty());
    EXPECT_EQ(Text("balCodeSim1"), QString("*100#"));
    EXPECT_EQ(Item("VersionCombo"), 0);
    EXPECT_TRUE(W("timePassEdit")->isHidden());

    form->database().cards[8] = card;  // generation 1, shown right before one without a generation
    card.Version = 0;
    form->database().cards[9] = card;
    SelectRow(9);
    SelectRow(10);
    EXPECT_EQ(Item("VersionCombo"), 0);
}

TEST_F(DisplayTest, LoopsAreShownThroughTheLoopRulesWithoutTheSenderRule) {
    SettingsEntry_v20 card = RealisticCard(7, 0x30);
    // In loop 1 the value 5 is the entrance; in a later loop 5 and 6 are pass-through. Loop 1
    // holds 1 here, so the 6 in loop 3 and the 5 in loop 5 are shown as 0. Both 4s stay, because
    // the one-control-loop rule needs a box the operator has just picked, and showing a card has
    // none.
    const std::uint8_t loops[6] = {1, 4, 6, 4, 5, 0};  // two control loops; pass-through without entrance
    std::copy(loops, loops + 6, card.Cord);
    Show(card);
    EXPECT_EQ(Item("Cord2"), 4);
    EXPECT_EQ(Item("Cord4"), 4);
    EXPECT_EQ(Item("Cord3"), 0);
    EXPECT_EQ(Item("Cord5"), 0);
    EXPECT_FALSE(SwitchedOn("timePassEdit"));

    // With the entrance in loop 1 the 6 in loop 3 stands, and the delay box is switched on.
    card.Cord[0] = 5;
    card.Cord[2] = 6;
    Show(card);
    EXPECT_EQ(Item("Cord3"), 6);
    EXPECT_TRUE(SwitchedOn("timePassEdit"));
}

TEST_F(DisplayTest, OutputDescriptionFollowsTheFrontTab) {
    SettingsEntry_v20 card = RealisticCard(7, 0x30);
    card.Relay[0] = 3;
    Show(card);
    EXPECT_TRUE(
        W<QLabel>("Label40")->text().startsWith("При отсутствии состояния «Пожар» выход находится в режиме «Короткое"));
}

TEST_F(DisplayTest, RowOfTheShownSlotIsRedrawnFromTheSlot) {
    Show(RealisticCard(99, 0x30));
    // No RefreshCardList follows the write to the slot, so the new texts can only come from
    // showing the card. Cell counts rows from 0, so its row 9 is slot 9.
    EXPECT_EQ(form->cardList().Cell(9, 1), QString("99"));
    EXPECT_EQ(form->cardList().Cell(9, 3), QString("Магазин №99"));
}

TEST_F(DisplayTest, LongTextsAreShownFromTheirFirstCharacter) {
    SettingsEntry_v20 card = RealisticCard(123, 0x44);
    SetCardText(card.SIM1_ID, "8970102000000000002");
    SetCardText(card.SIM2_ID, "8970102000000000003");
    SetCardText(card.Address, ToCp1251("г. Новосибирск, ул. Большевистская, д. 101, корпус 3, офис 12"));
    SetCardText(card.Object, ToCp1251("ООО «Торговый дом Сибирская продовольственная компания»"));
    SetCardText(card.NCard, ToCp1251("ЖШЩЖШЩЖШЩЖ"));
    SetCardText(card.Remark, ToCp1251("Ключи у охраны, звонить заранее"));
    SetCardText(card.APN2, "internet.beeline.exam.ru");
    Show(card);
    int longTexts = 0;
    for (QLineEdit* box : form->findChildren<QLineEdit*>()) {
        // Only a text wider than its box can be scrolled, so boxes whose text fits are passed
        // over.
        if (box->fontMetrics().horizontalAdvance(box->text()) <= box->contentsRect().width()) continue;
        ++longTexts;
        box->grab();  // a box works out which part of its text to show when it is painted
        const QRect inside = box->contentsRect();
        // The character under the leftmost pixel must be number 0; a box scrolled to the end of
        // its text would give a higher position.
        EXPECT_EQ(box->cursorPositionAt(QPoint(inside.left() + 1, inside.center().y())), 0)
            << box->objectName().toStdString() << " shows " << box->text().toStdString();
    }
    // Seven long texts were set; asking for at least five that overflow keeps the loop from
    // passing because it skipped every box.
    EXPECT_GE(longTexts, 5);
}

// A card edited at exactly 0.001 is in use: its row and its code box agree.
TEST_F(DisplayTest, CodeBoxAndRowAgreeAtTheInUseThreshold) {
    struct Case {
        double editDate;
        QString code;
    };
    // The threshold itself counts as in use: 0.001 and 0.0011 show the code, 0.0009 leaves the
    // code box and the row blank.
    for (const Case& c : {Case{0.001, "123"}, Case{0.0009, ""}, Case{0.0011, "123"}}) {
        SCOPED_TRACE(c.editDate);
        SettingsEntry_v20 card = RealisticCard(123, 0x44);
        card.EditDate = c.editDate;
        form->database().cards[9] = card;
        form->RefreshCardList();
        Show(card);
        EXPECT_EQ(Text("CodeUoo"), c.code);
        EXPECT_EQ(form->cardList().Cell(9, 1), c.code);
        // Column 2 is only checked for being blank or not, in step with the code.
        EXPECT_EQ(form->cardList().Cell(9, 2).isEmpty(), c.code.isEmpty());
    }
}
