// The seventeen save tests: each case starts from a valid card in edit mode,
// changes the controls and presses the save button.
#include <cstring>
#include <functional>

#include "tform1_fixture.h"

namespace {

// The name must be that of an existing control, because the pointer is used at once; W() in the
// fixture would report a missing one by name.
void Box(TForm1& f, const char* name, const QString& text) { f.findChild<QLineEdit*>(name)->setText(text); }
// Unlike Pick and EntranceLoops this does not emit activated, so the loop interlock stays out of
// the way and the rows for tests 2 and 3 can set up loop combinations that only the save tests
// refuse.
void Combo(TForm1& f, const char* name, int item) { f.findChild<QComboBox*>(name)->setCurrentIndex(item); }
void Check(TForm1& f, const char* name, bool on) { f.findChild<QCheckBox*>(name)->setChecked(on); }

// The heading of the list; a row appends one line per expected field, each with its own line
// break. Test 14 uses the same heading but closes with kLoginNote.
const QString kMissing = "Заполните ВСЕ необходимые поля перед сохранением!\nПропущенные поля:\n\n";
const QString kWrongAddress = "Ошибочные IP/MAC адреса:\n\n";
const QString kPortsNote = "\n\n*Номера портов должны быть от 5000 до 65535\n*PIN-коды должны быть 4х-значные";
const QString kControlLoops =
    "Разрешается использовать только один управляющий шлейф! Проверьте конфигурацию и убедитесь, "
    "что только один шлейф включен в положение УПР";
const QString kPassThrough =
    "Использование проходных шлейфов допускается ТОЛЬКО если первый шлейф настроен как ВХОДНОЙ.";
const QString kBalance =
    "Задано неверное значение критического баланса SIM. Разрешается задавать значения от 10 до 500р";
// Only the start of the message, since the list of tabs follows it. The rows below show which
// codes pass: 0 to 799, 32000 to 32799 and 256000 to 256799 are accepted at both ends, while 800,
// 32800 and 256800 fail. The last tab is wider: 287999 fails, 288000 and 319999 pass, 320000
// fails.
const QString kCodePrefix = "Ошибочные данные в полях:\n\nКод УО\n\n\nВ зависимости от того на какой закладке \"АТС\"";
const QString kInterval = "Неверный интервал контроля резервного канала\nЗначение должно быть от 10 до 255 минут";
const QString kDuplicateCode = "Такой код УО уже есть в базе";
const QString kNoMac = "MAC адрес не введен";
const QString kDuplicateMac = "Такой MAC-адрес уже есть в базе. Измените MAC-адрес.";
const QString kReserved = "Неверно введены IP адреса :\n\n";
const QString kPriority = "Неверно введены интервалы перехода на основной канал. Допустимы значения от 25 до 60 минут.";
const QString kLoginNote =
    "\nЕсли провайдер не требует ввода \"Логина\" и \"Пароля\", то введите любое слово латинскими буквами "
    "или любую цифру, например 1";
const QString kPhones = "Неверные данные в полях:\n\n";
const QString kPhonesNote =
    "\nВсе используемые номера телефонов должны содержать 11 цифр и начинаться с 8. Чтобы НЕ "
    "ИСПОЛЬЗОВАТЬ Телефон РК для дозвона тревог - оставьте поле пустым.";
const QString kFirmware = "Шлейфы с задержкой на вход доступны только для УОО версии 43.33 и старше";
const QString kDelay = "Задержка входного шлейфа должна бьть в интервале 0-120 сек.";

// As the operator picks them: the loop interlock runs.
void EntranceLoops(TForm1& f) {
    // Cord1 becomes the entrance loop before Cord2 becomes pass-through, because a pass-through
    // loop is allowed only behind an entrance loop. An item number does not mean the same in every
    // box: 5 is the entrance item in Cord1 but the separator in Cord5.
    for (const auto& [name, item] : {std::pair{"Cord1", 5}, std::pair{"Cord2", 6}}) {
        QComboBox* box = f.findChild<QComboBox*>(name);
        box->setCurrentIndex(item);
        emit box->activated(item);
    }
}

// One row of the table: `what` names the row in a failure report, and `change` runs on a window
// already in edit mode, just before the save button is pressed.
struct Case {
    const char* what;
    std::function<void(TForm1&)> change;
    QString message;  // empty: the card is saved
    // Set for the code range rows, whose full message goes on after kCodePrefix.
    bool prefixOnly = false;
};

// The numbers in the comments are those of the save tests, and most limits are tried on both
// sides, such as 9 and 10 or 500 and 501 for the balance. The rows are built from the message
// constants during start-up, in order of definition, so those constants must stay above this
// table.
const Case kCases[] = {
    {"valid card as loaded", [](TForm1&) {}, {}},
    // 1
    {"missing name, code and addresses listed once each, in order",
     [](TForm1& f) {
         // Nine boxes are emptied but six lines are expected: the four octets of gateway 1 give
         // one line, and a single empty octet is enough to report gateway 2 or the mask. Gateway 2
         // is cleared before gateway 1 yet listed after it, so the order comes from the test and
         // not from the changes.
         Box(f, "NCardEdit", "");
         Box(f, "CodeUoo", "");
         for (const char* b : {"GateIP2_3", "GateIP1_1", "GateIP1_2", "GateIP1_3", "GateIP1_4", "Mask2", "APN2Edit"})
             Box(f, b, "");
     },
     kMissing + "Номер карточки\nКод УО\nАдрес 1 шлюза\nАдрес 2 шлюза\nМаска подсети\nТочка доступа 2\n"},
    {"each SIM's fields in control order: port before access point on SIM 1, access point first on SIM 2",
     [](TForm1& f) {
         // Cleared in exactly the reverse of the expected order, so a list that followed the order
         // of changes would fail.
         for (const char* b : {"Port2GsmEdit", "APN2Edit", "APN1Edit", "Port1GsmEdit"}) Box(f, b, "");
     },
     kMissing + "Порт назначения 1 (GSM)\nТочка доступа 1\nТочка доступа 2\nПорт назначения 2 (GSM)\n"},
    {"blank counts as content", [](TForm1& f) { Box(f, "NCardEdit", " "); }, {}},
    {"read-only first MAC box empty, as on a new card", [](TForm1& f) { Box(f, "Mac1", ""); },
     kMissing + "MAC адрес\n"},
    {"SIM 2 off: its fields are not tested by 1, 5, 6, 12 or 14",
     [](TForm1& f) {
         // Each value below would be refused with SIM 2 on: a two-digit PIN, an empty access
         // point, an octet of 999, a last octet of 0 and an empty login.
         Check(f, "UseSim2", false);
         Box(f, "Pin2Edit", "12");
         Box(f, "APN2Edit", "");
         Box(f, "Ip2GsmEdit_2", "999");
         Box(f, "Ip2GsmEdit_4", "0");
         Box(f, "LoginGsm2Edit", "");
     },
     {}},
    // 2, 3
    {"two control loops", [](TForm1& f) { Combo(f, "Cord6", 4); }, kControlLoops},
    {"pass-through loop behind a security loop", [](TForm1& f) { Combo(f, "Cord2", 6); }, kPassThrough},
    {"separator item counts as pass-through", [](TForm1& f) { Combo(f, "Cord5", 5); }, kPassThrough},
    // 4
    {"critical balance 9", [](TForm1& f) { Box(f, "balCritical", "9"); }, kBalance},
    {"critical balance 501", [](TForm1& f) { Box(f, "balCritical", "501"); }, kBalance},
    {"critical balance 10", [](TForm1& f) { Box(f, "balCritical", "10"); }, {}},
    {"critical balance 500", [](TForm1& f) { Box(f, "balCritical", "500"); }, {}},
    {"critical balance 9 with the check off",
     [](TForm1& f) {
         // The same 9 is refused in the first balance row; here balEnable is off, so the value is
         // not looked at.
         Box(f, "balCritical", "9");
         Check(f, "balEnable", false);
     },
     {}},
    // 5
    {"MAC box GG", [](TForm1& f) { Box(f, "Mac3", "GG"); }, kWrongAddress + "MAC адрес\n"},
    {"MAC box FF", [](TForm1& f) { Box(f, "Mac3", "FF"); }, {}},
    {"octets above 255, Ethernet and GSM",
     [](TForm1& f) {
         // One bad octet is enough to report an address, whether it is too large or not a number.
         // The device's own address is changed first but listed after destination 1.
         Box(f, "IPLoc2", "256");
         Box(f, "IPRem1_3", "abc");
         Box(f, "Ip1GsmEdit_2", "300");
     },
     kWrongAddress + "IP назначения 1\nIP адрес УО\nIP назначения 1 (GSM)\n"},
    // 6
    {"ports 4999 and 65536, short PIN",
     [](TForm1& f) {
         // Ports and PINs share one message: each port is one step outside 5000 to 65535, and the
         // PIN has three digits instead of four.
         Box(f, "PortLoc", "4999");
         Box(f, "PortRem2", "65536");
         Box(f, "Pin1Edit", "123");
         Box(f, "Port2GsmEdit", "4999");
     },
     "Ошибочные данные в полях:\n\nПорт УО\nПорт назначения 2\nPIN1\nПорт назначения 2 (GSM)\n" + kPortsNote},
    {"ports 5000 and 65535",
     [](TForm1& f) {
         // Both limits belong to the allowed range.
         Box(f, "PortLoc", "5000");
         Box(f, "PortRem1", "65535");
     },
     {}},
    {"PIN of letters", [](TForm1& f) { Box(f, "Pin2Edit", "abcd"); },
     "Ошибочные данные в полях:\n\nPIN2\n" + kPortsNote},
    // 7
    {"code 800", [](TForm1& f) { Box(f, "CodeUoo", "800"); }, kCodePrefix, true},
    {"code 32800", [](TForm1& f) { Box(f, "CodeUoo", "32800"); }, kCodePrefix, true},
    {"code 287999", [](TForm1& f) { Box(f, "CodeUoo", "287999"); }, kCodePrefix, true},
    {"code 320000", [](TForm1& f) { Box(f, "CodeUoo", "320000"); }, kCodePrefix, true},
    {"code -1", [](TForm1& f) { Box(f, "CodeUoo", "-1"); }, kCodePrefix, true},
    {"code not a number", [](TForm1& f) { Box(f, "CodeUoo", "12a"); }, kCodePrefix, true},
    {"code 0", [](TForm1& f) { Box(f, "CodeUoo", "0"); }, {}},
    {"code 799", [](TForm1& f) { Box(f, "CodeUoo", "799"); }, {}},
    {"code 32000", [](TForm1& f) { Box(f, "CodeUoo", "32000"); }, {}},
    {"code 32799", [](TForm1& f) { Box(f, "CodeUoo", "32799"); }, {}},
    {"code 256000 (the last 800-wide tab)", [](TForm1& f) { Box(f, "CodeUoo", "256000"); }, {}},
    {"code 256799", [](TForm1& f) { Box(f, "CodeUoo", "256799"); }, {}},
    {"code 256800", [](TForm1& f) { Box(f, "CodeUoo", "256800"); }, kCodePrefix, true},
    {"code 288000", [](TForm1& f) { Box(f, "CodeUoo", "288000"); }, {}},
    {"code 319999", [](TForm1& f) { Box(f, "CodeUoo", "319999"); }, {}},
    // 8
    {"registration interval 9", [](TForm1& f) { Box(f, "RCControl", "9"); }, kInterval},
    {"registration interval 256", [](TForm1& f) { Box(f, "RCControl", "256"); }, kInterval},
    {"registration interval 10", [](TForm1& f) { Box(f, "RCControl", "10"); }, {}},
    {"registration interval 255", [](TForm1& f) { Box(f, "RCControl", "255"); }, {}},
    // 9
    {"code of another card in use", [](TForm1& f) { Box(f, "CodeUoo", "200"); }, kDuplicateCode},
    {"code of an empty slot", [](TForm1& f) { Box(f, "CodeUoo", "300"); }, {}},
    // 10, 11
    {"MAC all zero",
     [](TForm1& f) {
         // Mac1 is read-only for the operator, so it keeps its loaded value; zeros in the other
         // five boxes are enough for the address to count as not entered.
         for (const char* b : {"Mac2", "Mac3", "Mac4", "Mac5", "Mac6"}) Box(f, b, "00");
     },
     kNoMac},
    {"MAC of another card in use", [](TForm1& f) { Box(f, "Mac6", "51"); }, kDuplicateMac},
    {"MAC of an empty slot", [](TForm1& f) { Box(f, "Mac6", "52"); }, {}},
    // 12
    {"first mask octet 0", [](TForm1& f) { Box(f, "Mask1", "0"); }, kReserved + "Маска подсети\n"},
    {"last mask octet 255", [](TForm1& f) { Box(f, "Mask4", "255"); }, kReserved + "Маска подсети\n"},
    {"mask 255.x.x.0 is normal", [](TForm1& f) { Box(f, "Mask1", "255"); }, {}},
    {"gateway ends in 0 or 255, destination starts with 255",
     [](TForm1& f) {
         // The last octet is refused at both 0 and 255, and a destination may not start with 255
         // either. The mask differs: its first octet may be 255, as the row above shows.
         Box(f, "GateIP1_4", "0");
         Box(f, "IPRem2_1", "255");
         Box(f, "GateIP2_4", "255");
     },
     kReserved + "IP назначения 2\nАдрес 1 шлюза\nАдрес 2 шлюза\n"},
    {"two zeros are not compared as a number", [](TForm1& f) { Box(f, "GateIP1_4", "00"); }, {}},
    {"GSM first octet tested even with its SIM off",
     [](TForm1& f) {
         // Switching the SIM off does not spare the first octet. Skipping every field of an unused
         // SIM in test 12 would break this row.
         Check(f, "UseSim1", false);
         Box(f, "Ip1GsmEdit_1", "0");
     },
     kReserved + "IP назначения 1 (GSM)\n"},
    {"GSM last octet skipped with its SIM off",
     [](TForm1& f) {
         // The counterpart of the row above: with the SIM off, a last octet of 0 goes through and
         // the card is saved.
         Check(f, "UseSim1", false);
         Box(f, "Ip1GsmEdit_4", "0");
     },
     {}},
    // 13
    {"ticked GSM priority with an empty interval",
     [](TForm1& f) {
         // The tick is what brings the interval under test. Ticked, an empty box fails like a
         // number outside 25 to 60; unticked, the same empty box is saved in the last row of this
         // group.
         Check(f, "UseGsmPriority", true);
         Box(f, "timeGsmEdit", "");
     },
     kPriority},
    {"Ethernet interval 24", [](TForm1& f) { Box(f, "timeEthEdit", "24"); }, kPriority},
    {"Ethernet interval 61", [](TForm1& f) { Box(f, "timeEthEdit", "61"); }, kPriority},
    {"Ethernet interval 60", [](TForm1& f) { Box(f, "timeEthEdit", "60"); }, {}},
    {"unticked interval is not tested", [](TForm1& f) { Box(f, "timeGsmEdit", ""); }, {}},
    // 14
    {"empty login and password",
     [](TForm1& f) {
         // Logins and passwords are missing fields too, but they have a test of their own with its
         // own closing note, so test 1 does not list them.
         Box(f, "LoginGsm1Edit", "");
         Box(f, "PassGsm2Edit", "");
     },
     kMissing + "Логин 1\nПароль 2\n" + kLoginNote},
    // 15
    {"phones: starts with 7, ten characters",
     [](TForm1& f) {
         // Each number breaks one half of the rule: the first has eleven digits but starts with 7,
         // the second starts with 8 but has only ten.
         Box(f, "balPhoneSim1", "79161234567");
         Box(f, "balPhoneSim2", "8916123456");
     },
     kPhones + "Телефонный номер 1 для отправки SMS о балансе\nТелефонный номер 2 для отправки SMS о балансе\n" +
         kPhonesNote},
    {"phones: eleven starting with 8, or empty", [](TForm1& f) { Box(f, "balPhoneSim1", ""); }, {}},
    // 16, 17
    {"entrance loop with the older firmware, delay not looked at",
     [](TForm1& f) {
         // 999 is also outside 0 to 120, yet only the firmware message is expected, so test 16 has
         // to come before test 17.
         EntranceLoops(f);
         Combo(f, "VersionCombo", 0);
         Box(f, "timePassEdit", "999");
     },
     kFirmware},
    {"entrance delay 121",
     [](TForm1& f) {
         // The entrance loops are needed for the delay to be tested at all: without them the box
         // is disabled, and even 999 is saved, as the last row of this group shows.
         EntranceLoops(f);
         Box(f, "timePassEdit", "121");
     },
     kDelay},
    {"entrance delay empty",
     [](TForm1& f) {
         // An empty delay is refused and not read as 0, which is itself allowed.
         EntranceLoops(f);
         Box(f, "timePassEdit", "");
     },
     kDelay},
    {"entrance delay 0",
     [](TForm1& f) {
         EntranceLoops(f);
         Box(f, "timePassEdit", "0");
     },
     {}},
    {"entrance delay 120",
     [](TForm1& f) {
         EntranceLoops(f);
         Box(f, "timePassEdit", "120");
     },
     {}},
    {"delay box disabled is not tested", [](TForm1& f) { Box(f, "timePassEdit", "999"); }, {}},
    // Order when several tests fail.
    {"missing fields come before loops and octets",
     [](TForm1& f) {
         // Three tests would fail here, 1, 2 and 5, but only the message of test 1 may appear:
         // saving stops at the first failure.
         Combo(f, "Cord6", 4);
         Box(f, "IPLoc2", "999");
         Box(f, "NCardEdit", "");
     },
     kMissing + "Номер карточки\n"},
    {"octets come before the code range",
     [](TForm1& f) {
         // 5000 lies between the tabs that end at 799 and start at 32000, so test 7 would refuse
         // it if test 5 did not stop the save first.
         Box(f, "CodeUoo", "5000");
         Box(f, "IPLoc2", "999");
     },
     kWrongAddress + "IP адрес УО\n"},
    {"duplicate code comes before the MAC tests",
     [](TForm1& f) {
         // Both values belong to the card in slot 1, so tests 9 and 11 would each find a
         // duplicate; the code is reported.
         Box(f, "CodeUoo", "200");
         Box(f, "Mac6", "51");
     },
     kDuplicateCode},
};

// Gives every test three slots: the card being edited, another card in use, and an empty slot that
// still holds a code and a MAC address.
class ValidationTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        db.cards[0] = RealisticCard(100, 0x50);
        // The duplicate rows rely on these numbers: code 200 and MAC byte 51 are taken by this
        // card, while 300 and 52 occur only in the empty slot below.
        db.cards[1] = RealisticCard(200, 0x51);
        db.cards[2] = RealisticCard(300, 0x52);
        // The date decides whether a slot is in use, and one this close to zero counts as empty
        // although it is not exactly 0. That is why code 300 and MAC byte 52 can be saved.
        db.cards[2].EditDate = 0.0005;  // empty slot with stale bytes
        WriteDatabase(db);
    }
    CardTables db;
};

}  // namespace

// All rows run inside one test. A failed EXPECT lets the remaining rows run, but the ASSERT on the
// message count ends the whole test, and later rows are then not tried.
TEST_F(ValidationTest, EachTestPassesAndFailsAtItsEdges) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The prompts outlive each window, so messages of the previous row would spoil the count
        // below.
        prompts.messages.clear();
        WriteDatabase(db);  // each case starts from the same file
        StartWindow();
        EnterEditMode();
        // Copied before the change, to prove later that a refused save left the stored card alone.
        const SettingsEntry_v20 before = form->database().cards[0];
        c.change(*form);
        Press("BitBtn2");
        if (c.message.isEmpty()) {
            // The streamed part is evaluated only when the check fails, so messages[0] is not
            // touched while the list is empty.
            EXPECT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
            EXPECT_FALSE(form->editMode());
            // Saving stamps the card with the window's clock. The unary plus hands the check a
            // plain value instead of a reference to the field in the record.
            EXPECT_EQ(+form->database().cards[0].EditDate, kFixedNow);
        } else {
            // Has to stop the test on failure, because the next lines index the first message.
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.messages[0].caption, QString("Внимание!"));
            if (c.prefixOnly)
                EXPECT_TRUE(prompts.messages[0].text.startsWith(c.message)) << prompts.messages[0].text.toStdString();
            else
                EXPECT_EQ(prompts.messages[0].text, c.message);
            EXPECT_TRUE(form->editMode());
            EXPECT_FALSE(form->cardSaved());
            // Compares the whole record, so even one field copied before the failing test would
            // show.
            EXPECT_EQ(std::memcmp(&form->database().cards[0], &before, sizeof before), 0);
        }
        // Ends this window before the next row rewrites its file. StartWindow alone would build
        // the new window while the old one still existed.
        form.reset();
    }
}

// Covers the part of the code message that the prefix rows leave out: the last tab's range and the
// closing words.
TEST_F(ValidationTest, CodeMessageCarriesTheExchangeTabRanges) {
    StartWindow();
    EnterEditMode();
    // The digits alone would lie in the tab from 288000 to 319999, so it is the trailing letter
    // that makes the code invalid.
    Set("CodeUoo", "288800x");
    Press("BitBtn2");
    ASSERT_EQ(prompts.messages.size(), 1u);
    const QString& text = prompts.messages[0].text;
    EXPECT_TRUE(text.contains("АТС №9(288000 - 319999);\n\nОткройте в базе ПЦН АСПИ \"Зарунда\""));
    EXPECT_TRUE(text.endsWith("для уточнения правильного значения кода УО."));
}
