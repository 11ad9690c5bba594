// The save tests over form values, without a window: the window's own tests
// press the save button; these cover what is awkward to type there.
#include "db/form/card_form_checks.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/test_cards.h"

namespace {

void Put(CardFormValues& f, const char* field, const char* name, std::vector<const char*> texts) {
    std::vector<FormBox>& boxes = f.fields[field];
    boxes.clear();
    for (const char* text : texts) boxes.push_back({text, name});
}

// What the window holds for a complete, valid card of code 100, MAC ..:4D:0A.
CardFormValues ValidForm() {
    CardFormValues f;
    Put(f, "NCard", "Номер карточки", {"N100"});
    Put(f, "KodUoo", "Код УО", {"100"});
    Put(f, "GateIP1", "Адрес 1 шлюза", {"192", "168", "1", "1"});
    Put(f, "GateIP2", "Адрес 2 шлюза", {"192", "168", "2", "1"});
    Put(f, "IPRem1", "IP назначения 1", {"10", "0", "0", "7"});
    Put(f, "IPRem2", "IP назначения 2", {"10", "0", "0", "8"});
    Put(f, "Mac", "MAC адрес", {"00", "1A", "2B", "3C", "4D", "0A"});
    Put(f, "PortLoc", "Порт УО", {"6001"});
    Put(f, "PortRem1", "Порт назначения 1", {"7001"});
    Put(f, "PortRem2", "Порт назначения 2", {"7002"});
    Put(f, "IPLoc", "IP адрес УО", {"192", "168", "1", "50"});
    Put(f, "Mask", "Маска подсети", {"255", "255", "255", "0"});
    Put(f, "Pin1", "PIN1", {"1234"});
    Put(f, "Ip1Gsm", "IP назначения 1 (GSM)", {"91", "100", "10", "20"});
    Put(f, "Port1Gsm", "Порт назначения 1 (GSM)", {"9001"});
    Put(f, "APN1", "Точка доступа 1", {"internet"});
    Put(f, "Pin2", "PIN2", {"4321"});
    Put(f, "Ip2Gsm", "IP назначения 2 (GSM)", {"91", "100", "10", "21"});
    Put(f, "APN2", "Точка доступа 2", {"internet"});
    Put(f, "Port2Gsm", "Порт назначения 2 (GSM)", {"9002"});
    f.Cord = {1, 2, 3, 4, 0, 0};
    f.Version = 1;
    f.UseSim1 = f.UseSim2 = true;
    f.balEnable = true;
    f.UseEthPriority = true;
    Put(f, "BalCritical", "Критический баланс", {"50"});
    Put(f, "RCControl", "Интервал", {"30"});
    Put(f, "TimeEth", "Возврат на шлюз 1", {"30"});
    Put(f, "TimeGsm", "Возврат на SIM 1", {"45"});
    Put(f, "TimePass", "Задержка", {"30"});
    f.fields["TimePass"][0].on = false;
    Put(f, "LoginGsm1", "Логин 1", {"mts"});
    Put(f, "PassGsm1", "Пароль 1", {"mts"});
    Put(f, "LoginGsm2", "Логин 2", {"beeline"});
    Put(f, "PassGsm2", "Пароль 2", {"beeline"});
    Put(f, "BalPhoneSim1", "Телефон 1", {"89161234567"});
    Put(f, "BalPhoneSim2", "Телефон 2", {""});
    return f;
}

class CardFormChecks : public ::testing::Test {
protected:
    std::string Problem(const CardFormValues& f, int editedSlot = 5) { return CardFormProblem(f, *cards_, editedSlot); }
    std::unique_ptr<CardTable> cards_ = std::make_unique<CardTable>();  // 7 MB: not on the stack
};

TEST_F(CardFormChecks, AValidFormPassesAndNamesNothing) { EXPECT_EQ(Problem(ValidForm()), ""); }

// Every exchange tab's first and last code, and the codes just outside.
TEST(DeviceCodeRanges, EachTabsEdges) {
    for (int tab = 0; tab <= 8; ++tab) {
        const std::int32_t first = 32000 * tab, last = first + 799;
        EXPECT_TRUE(DeviceCodeInRange(first)) << first;
        EXPECT_TRUE(DeviceCodeInRange(last)) << last;
        EXPECT_FALSE(DeviceCodeInRange(last + 1)) << last + 1;
        if (tab > 0) {
            EXPECT_FALSE(DeviceCodeInRange(first - 1)) << first - 1;
        }
    }
    EXPECT_FALSE(DeviceCodeInRange(-1));
    EXPECT_FALSE(DeviceCodeInRange(287999));
    EXPECT_TRUE(DeviceCodeInRange(288000));
    EXPECT_TRUE(DeviceCodeInRange(319999));
    EXPECT_FALSE(DeviceCodeInRange(320000));
}

// The duplicate tests skip the card being edited and empty slots, and see any
// other card in use.
TEST_F(CardFormChecks, DuplicatesAreOtherCardsInUse) {
    SettingsEntry_v20 same = RealisticCard(100, 0x0A);
    (*cards_)[5] = same;  // the card being edited
    EXPECT_EQ(Problem(ValidForm(), 5), "");
    (*cards_)[8999] = same;
    (*cards_)[8999].EditDate = 0.0005;  // below the in-use threshold
    EXPECT_EQ(Problem(ValidForm(), 5), "");
    (*cards_)[8999].EditDate = 45000.5;
    EXPECT_EQ(Problem(ValidForm(), 5), "Такой код УО уже есть в базе");
    (*cards_)[8999].KodUoo = 101;
    EXPECT_EQ(Problem(ValidForm(), 5), "Такой MAC-адрес уже есть в базе. Измените MAC-адрес.");
    (*cards_)[8999].Mac[5] = 0x0B;
    EXPECT_EQ(Problem(ValidForm(), 5), "");
}

// A PIN is four characters however small its number; a balance phone is eleven
// characters as the window counts them (UTF-16 units), not bytes.
TEST_F(CardFormChecks, LengthsAreTypedCharacters) {
    const std::string kShortPin =
        "Ошибочные данные в полях:\n\nPIN1\n\n\n*Номера портов должны быть от 5000 до 65535\n*PIN-коды должны быть "
        "4х-значные";
    const std::pair<const char*, bool> pins[] = {{"123", true}, {"0012", false}, {" 12", true}};
    for (const auto& [pin, wrong] : pins) {
        CardFormValues f = ValidForm();
        f.fields["Pin1"][0].text = pin;
        EXPECT_EQ(Problem(f), wrong ? kShortPin : "") << pin;
    }
    const std::pair<const char*, bool> phones[] = {
        {"8916123456", true},
        {"89161234567", false},
        {"79161234567", true},
        {"8916123456\xD0\xB6", false},         // ten digits and a Cyrillic letter: 12 bytes
        {"891612345\xF0\x9F\x99\x82", false},  // nine digits and a character beyond the basic plane
        {"8916123456\xF0\x9F\x99\x82", true},
    };
    for (const auto& [phone, wrong] : phones) {
        CardFormValues f = ValidForm();
        f.fields["BalPhoneSim2"][0].text = phone;
        EXPECT_EQ(Problem(f).empty(), !wrong) << phone;
    }
}

}  // namespace
