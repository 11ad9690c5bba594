// Saving: what the card holds afterwards, the template, the file, and a
// round trip of random valid cards through the controls.
#include <QTableView>
#include <cstring>
#include <random>

#include "db/storage/card_file.h"
#include "editor/main_window/card_list_model.h"
#include "locale/cp1251_text.h"
#include "locale/date_text.h"
#include "tform1_fixture.h"

// Follows an operator's edits from the controls into the card, the template, the list and the
// database file. SetUp writes a database with one programmed card and a template made from it, and
// only then starts the window. Most tests enter edit mode, set controls, press BitBtn2 and compare
// form->database() with what they typed, some also with LoadedFile(), which gives the state on
// disk. The last one skips the button and passes random cards straight through the controls.
// SelectRow counts from 1 while cards and list cells count from 0, so row 5 is cards[4].
class SaveTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        db.cards[0] = RealisticCard(100, 0x50);
        // The programming date and the two IDs are seeded with distinct values because a save must
        // carry them over untouched.
        db.cards[0].ProgDate = 44500.5;
        db.cards[0].ProgID = 0x1A2B;
        db.cards[0].PrevProgID = 0x0C0D;
        // From here on, the text, the spare bytes and flag bits 4 and 32 are values that no
        // control feeds. A save must clear them, so they are made nonzero first.
        SetCardText(db.cards[0].PPPLogin, "stale");
        db.cards[0].ImageTail[0] = 17;
        db.cards[0].Reserved2[3] = 9;
        db.cards[0].Flags |= 4 | 32;
        db.templ = MakeTemplateCard(db.cards[0]);
        WriteDatabase(db);
        StartWindow();
    }
    CardTables db;
};

TEST_F(SaveTest, SaveOverAProgrammedCardKeepsProgrammingAndDropsWhatNoControlFeeds) {
    EnterEditMode();
    Set("Edit1", "Склад");
    Set("Mac2", "1a");
    Set("Mac3", "2b");
    Press("BitBtn2");
    // The message text is evaluated only when the assertion fails, and then the list has at least
    // one element.
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();

    const SettingsEntry_v20& card = form->database().cards[0];
    // The unary plus makes a temporary value, so the macro, which takes its arguments by
    // reference, does not bind to the field inside the record.
    EXPECT_EQ(+card.EditDate, kFixedNow);
    EXPECT_EQ(+card.ProgDate, 44500.5);
    EXPECT_EQ(+card.ProgID, 0x1A2B);
    EXPECT_EQ(+card.PrevProgID, 0x0C0D);
    EXPECT_EQ(CardText(card.PPPLogin), "");
    EXPECT_EQ(card.ImageTail[0], 0);
    EXPECT_EQ(card.Reserved2[3], 0);
    EXPECT_EQ(card.Flags, kFlagEthPriority);
    EXPECT_EQ(FromCp1251(CardText(card.Object)), QString("Склад"));
    // The boxes hold hexadecimal in either case: "1a" becomes 0x1A.
    EXPECT_EQ(card.Mac[1], 0x1A);
    EXPECT_EQ(card.Mac[2], 0x2B);
    EXPECT_EQ(GetPort(card.PortLoc), 6001);
    // The port was not edited, yet its bytes must come back in the same order, high byte first:
    // 0x1771 is 6001.
    EXPECT_EQ(card.PortLoc[0], 0x17);
    EXPECT_EQ(card.PortLoc[1], 0x71);

    // The expected template is derived again from the saved card, so this proves that saving
    // refreshes the template as well.
    const SettingsEntry_v20 templ = MakeTemplateCard(card);
    EXPECT_EQ(std::memcmp(&form->database().templ, &templ, sizeof templ), 0);
    EXPECT_FALSE(form->editMode());
    EXPECT_TRUE(form->cardSaved());
    EXPECT_EQ(form->cardList().Cell(0, 3), QString("Склад"));
    EXPECT_EQ(form->cardList().Cell(0, 4), DayCountText(kFixedNow));
    EXPECT_EQ(form->cardList().Cell(0, 5), DayCountText(44500.5));

    const std::unique_ptr<CardTables> file = LoadedFile();
    // Comparing whole records shows that the file got exactly the bytes held in memory.
    EXPECT_EQ(std::memcmp(&file->cards[0], &card, sizeof card), 0);
    EXPECT_EQ(std::memcmp(&file->templ, &templ, sizeof templ), 0);
}

TEST_F(SaveTest, NewCardInAnEmptySlotStartsFromTheTemplate) {
    SelectRow(5);
    EnterEditMode();
    Press("SpeedButton2");
    // Only these three values are typed. The gateway address and APN checked below can therefore
    // come only from the template.
    Set("Mac6", "77");
    Set("CodeUoo", "555");
    Set("NCardEdit", "N555");
    Press("BitBtn2");
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    const SettingsEntry_v20& card = form->database().cards[4];
    EXPECT_TRUE(IsSlotInUse(card));
    EXPECT_EQ(+card.KodUoo, 555u);
    // A new card has never been programmed: the date is 0, and the list shows an empty cell for
    // it.
    EXPECT_EQ(+card.ProgDate, 0.0);
    EXPECT_EQ(card.UseSim, 0);  // the template holds no SIM use
    EXPECT_EQ(card.Version, 2);
    EXPECT_EQ(card.GateIP1[0], 192);
    EXPECT_EQ(CardText(card.APN1), "internet.mts.ru");
    EXPECT_TRUE(form->cardList().Cell(4, 5).isEmpty());
    EXPECT_EQ(form->cardList().Cell(4, 1), QString("555"));

    // The next new card shows these settings.
    SelectRow(9);
    // The empty slot shows the settings of the card just saved, but the code stays blank because
    // it belongs to one card.
    EXPECT_EQ(Text("GateIP1_1"), QString("192"));
    EXPECT_TRUE(Text("CodeUoo").isEmpty());
}

TEST_F(SaveTest, GsmAddressKeepsWhatWasTypedAndSimUseFollowsTheBoxes) {
    EnterEditMode();
    // Leading zeros are the point: the address is kept as text, so "010" must not turn into "10".
    const char* typed[] = {"010", "000", "001", "200"};
    for (int i = 0; i < 4; ++i) Set(("Ip1GsmEdit_" + std::to_string(i + 1)).c_str(), typed[i]);
    Tick("UseSim1", false);
    Pick("VersionCombo", 0);
    Press("BitBtn2");
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    const SettingsEntry_v20& card = form->database().cards[0];
    EXPECT_EQ(CardText(card.Ip1Gsm), "010.000.001.200");
    // UseSim is a bit mask: with the first box cleared only the second SIM's bit, 2, remains.
    EXPECT_EQ(card.UseSim, 2);
    // The stored version is the list index plus one, so index 0 gives 1.
    EXPECT_EQ(card.Version, 1);
}

TEST_F(SaveTest, FailedWriteKeepsTheCardAndClosingWritesAgain) {
    const std::filesystem::path folder = dir.path().toStdString();
    std::filesystem::path away = folder;
    away += "_away";
    EnterEditMode();
    Set("Edit1", "после сбоя");
    std::filesystem::rename(folder, away);  // the database folder is gone: every write fails
    Press("BitBtn2");
    // Put back before the first assertion, since a failing ASSERT would leave the test with the
    // folder still renamed. LoadedFile and the second write also need it in place.
    std::filesystem::rename(away, folder);

    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, QString("Ошибка"));
    EXPECT_EQ(prompts.messages[0].text, QString("Ошибка записи на диск"));
    // A failed write still ends edit mode, and the new text stays in memory and in the list. Only
    // the file keeps the old one.
    EXPECT_FALSE(form->editMode());
    EXPECT_EQ(form->cardList().Cell(0, 3), QString("после сбоя"));
    EXPECT_EQ(FromCp1251(CardText(LoadedFile()->cards[0].Object)), QString("Магазин №100"));

    // Closing is the second chance to write, and the file must now hold the text that failed
    // before.
    form->close();
    EXPECT_EQ(FromCp1251(CardText(LoadedFile()->cards[0].Object)), QString("после сбоя"));
}

namespace {

// Text an operator can type into a box of `width` - 1 characters.
template <std::size_t N>
void RandomText(char (&field)[N], std::mt19937& rng, int maxLength = int(N) - 1) {
    static const std::string alphabet =
        "abcXYZ019 .-_#*\xC0\xC1\xC2\xE0\xE1\xE2\xA8\xB8\xB9";  // Latin, digits, Cyrillic, Ёё, №
    // Both bounds are inclusive, hence the size minus one. A length of 0 is allowed, so empty
    // fields are covered too.
    std::uniform_int_distribution<int> length(0, maxLength), pick(0, int(alphabet.size()) - 1);
    std::string text;
    for (int i = length(rng); i > 0; --i) text += alphabet[pick(rng)];
    SetCardText(field, text);
}

// Draws only values that the controls can give back unchanged, as the caller compares whole
// records. It starts from EmptyCard, so whatever is not drawn here keeps the value of an empty
// card.
SettingsEntry_v20 RandomValidCard(std::mt19937& rng) {
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    SettingsEntry_v20 c = EmptyCard();
    // The arrays decay to pointers in this list, so the loop writes into c itself.
    for (auto* bytes : {c.GateIP1, c.GateIP2, c.Mask, c.IPLoc, c.IPRem1, c.IPRem2})
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(below(256));
    // Starts at 1: the first byte of the address is left as EmptyCard sets it.
    for (int i = 1; i < 6; ++i) c.Mac[i] = static_cast<std::uint8_t>(below(256));
    SetPort(c.PortLoc, static_cast<std::uint16_t>(below(65536)));
    SetPort(c.PortRem1, static_cast<std::uint16_t>(below(65536)));
    SetPort(c.PortRem2, static_cast<std::uint16_t>(below(65536)));
    RandomText(c.Pin1, rng);
    RandomText(c.Pin2, rng);
    for (auto* gsm : {c.Ip1Gsm, c.Ip2Gsm}) {
        std::string text;
        for (int i = 0; i < 4; ++i) {
            if (i) text += '.';
            text += std::to_string(below(1000));
        }
        std::memcpy(gsm, text.c_str(), text.size() + 1);
    }
    RandomText(c.Port1Gsm, rng);
    RandomText(c.Port2Gsm, rng);
    RandomText(c.APN1, rng);
    RandomText(c.APN2, rng);
    RandomText(c.LoginGsm1, rng);
    RandomText(c.LoginGsm2, rng);
    RandomText(c.PassGsm1, rng);
    RandomText(c.PassGsm2, rng);
    // Never 0, and the same holds for BalCritical, TimeEth and TimeGsm below. TimePass may be 0.
    c.RCControl = static_cast<std::uint8_t>(1 + below(255));
    c.KodUoo = static_cast<std::uint32_t>(below(320000));
    c.Cord[0] = static_cast<std::uint8_t>(below(6));
    // Cord[0] has to be drawn first because it sets the range of the others: 0 to 6 when it is 5,
    // otherwise 0 to 4.
    for (int i = 1; i < 6; ++i) c.Cord[i] = static_cast<std::uint8_t>(below(c.Cord[0] == 5 ? 7 : 5));
    // The mask removes bit 4, one of the bits a save drops: a draw of 31 becomes 27.
    c.Flags = static_cast<std::uint8_t>(below(32) & 0x1B);
    c.Relay[0] = static_cast<std::uint8_t>(below(7));
    c.Relay[1] = static_cast<std::uint8_t>(below(7));
    c.ZumProf = static_cast<std::uint8_t>(below(2));
    c.BalCritical = static_cast<std::uint16_t>(1 + below(65535));
    RandomText(c.BalCodeSim1, rng);
    RandomText(c.BalCodeSim2, rng);
    c.BalEnable = static_cast<std::uint8_t>(below(2));
    // Without BalEnable the phone numbers stay as in the empty card, so a disabled balance check
    // never carries numbers that would have to survive.
    if (c.BalEnable) {
        RandomText(c.BalPhoneSim1, rng);
        RandomText(c.BalPhoneSim2, rng);
    }
    c.TimeEth = static_cast<std::uint16_t>(1 + below(65535));
    c.TimeGsm = static_cast<std::uint16_t>(1 + below(65535));
    c.TimePass = static_cast<std::uint8_t>(below(256));
    RandomText(c.NCard, rng);
    RandomText(c.Object, rng);
    RandomText(c.Address, rng);
    RandomText(c.Remark, rng);
    RandomText(c.PUK1, rng);
    RandomText(c.Number1, rng);
    RandomText(c.SIM1_ID, rng);
    RandomText(c.PUK2, rng);
    RandomText(c.Number2, rng);
    RandomText(c.SIM2_ID, rng);
    c.EditDate = 40000 + below(10000);
    c.ProgDate = below(2) ? 0.0 : 41000.25;
    c.ProgID = static_cast<std::uint16_t>(below(65536));
    c.PrevProgID = static_cast<std::uint16_t>(below(65536));
    c.UseSim = static_cast<std::uint8_t>(below(4));
    c.Version = static_cast<std::uint8_t>(1 + below(2));
    return c;
}

}  // namespace

TEST_F(SaveTest, EveryOperatorFieldReadsBackTheSameAfterShowAndBuild) {
    // The fixed seed repeats the same cards on each run, so the round number in a failure is
    // enough to find the card again.
    std::mt19937 rng(20240315);
    for (int round = 0; round < 60; ++round) {
        const SettingsEntry_v20 card = RandomValidCard(rng);
        SettingsEntry_v20& slot = form->database().cards[7];
        slot = card;
        // Going to another row first makes the move to row 8 a real change of selection, so the
        // controls are filled from the card just put into the slot.
        SelectRow(1);
        SelectRow(8);
        // Builds over the card it was shown from. ProgDate and the IDs are expected to survive in
        // place.
        form->BuildCardFromControls(slot);
        SettingsEntry_v20 expected = card;
        // The edit date is the one field that building may change.
        expected.EditDate = kFixedNow;
        ASSERT_EQ(std::memcmp(&slot, &expected, sizeof expected), 0) << "round " << round;
    }
}
