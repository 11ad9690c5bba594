// The plan of an apply: which card each row makes or changes, the template a
// new card starts from, its MAC, the save tests over every card, and what is
// written once the plan is clean.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "db/bulk/apply_plan.h"
#include "db/bulk/apply_report.h"
#include "db/bulk/apply_write.h"
#include "db/card/card_fields.h"
#include "db/card/card_json.h"
#include "db/form/card_form_values.h"
#include "db/form/card_index.h"
#include "db/storage/database_ops.h"
#include "db/card/new_mac.h"
#include "support/card_files.h"
#include "support/temp_dir.h"
#include "support/test_cards.h"

namespace {

constexpr double kNow = 45100.5;
constexpr unsigned kSeed = 42;

class ApplyPlanTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        db->cards[2] = RealisticCard(100, 0x10);
        db->cards[5] = RealisticCard(101, 0x11);
        db->templ = CompanyTemplate();
    }
    ApplyPlan Plan(const std::string& file, const NewCardModel* model = nullptr) {
        std::mt19937 random(kSeed);
        return PlanApply(ReadInputRows(file), *db, model ? *model : TemplateModel(db->templ), kNow, random);
    }
    static std::vector<std::string> Problems(const ApplyPlan& plan) {
        std::vector<std::string> texts;
        for (const InputProblem& p : ApplyProblems(plan, ModelChoice::Option))
            texts.push_back(ProblemPlace(p) + ": " + p.text);
        return texts;
    }
    static std::string Changed(const ApplyRow& row) {
        std::string names;
        for (const CardField* f : row.changed) names += std::string(f->name) + " ";
        return names;
    }

    std::unique_ptr<CardTables> db = std::make_unique<CardTables>();
};

TEST_F(ApplyPlanTest, RowsMakeNewCardsChangeNamedFieldsOrChangeNothing) {
    const ApplyPlan plan = Plan(
        "KodUoo;Object;Remark;UseSim;Pin1;Pin2;NCard\n"
        "100;Склад;-;3;1234;4321;N100\n"         // Object differs
        "101;Магазин №101;-;3;1234;4321;N101\n"  // what card 101 holds already
        "102;Новый;;3;5555;6666;N102\n");
    ASSERT_EQ(Problems(plan), std::vector<std::string>{});
    ASSERT_EQ(plan.rows.size(), 3u);
    const ApplyRow &changed = plan.rows[0], &same = plan.rows[1], &added = plan.rows[2];

    EXPECT_EQ(changed.action, ApplyAction::Changed);
    EXPECT_EQ(changed.slot, 2);
    EXPECT_EQ(Changed(changed), "Object ");
    EXPECT_EQ(ChangeText(changed, *FindCardField("Object")), "Object: Магазин №100 → Склад");
    SettingsEntry_v20 expected = db->cards[2];
    SetCardText(expected.Object, "\xD1\xEA\xEB\xE0\xE4");  // "Склад"
    expected.EditDate = kNow;
    EXPECT_EQ(std::memcmp(&changed.after, &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&changed.before, &db->cards[2], sizeof expected), 0);

    EXPECT_EQ(same.action, ApplyAction::Unchanged);
    EXPECT_EQ(std::memcmp(&same.after, &db->cards[5], sizeof expected), 0);

    // A new code: the first free slot, the template's settings as the window shows an empty slot
    // (no option bits, no balance phones), firmware 43.33, a MAC of its own.
    EXPECT_EQ(added.action, ApplyAction::New);
    EXPECT_EQ(added.slot, 0);
    SettingsEntry_v20 shownTemplate = db->templ;
    shownTemplate.Flags = 0;
    SetCardText(shownTemplate.BalPhoneSim1, "");
    const SettingsEntry_v20 settings = MakeTemplateCard(added.after);
    EXPECT_EQ(std::memcmp(&settings, &shownTemplate, kCardSize), 0);
    EXPECT_EQ(+added.after.KodUoo, 102u);
    EXPECT_EQ(added.after.Version, 2);
    EXPECT_EQ(added.after.UseSim, 3);
    EXPECT_EQ(CardText(added.after.Pin2), "6666");
    EXPECT_EQ(double{added.after.EditDate}, kNow);
    EXPECT_EQ(double{added.after.ProgDate}, 0.0);
    std::mt19937 random(kSeed);
    const std::array<std::uint8_t, 6> drawn = NewMacAddress(random);
    EXPECT_EQ(std::memcmp(added.after.Mac, drawn.data(), 6), 0);
    EXPECT_EQ(plan.cardsAfter, 3);
    EXPECT_EQ(ApplySummary(plan), "Новых: 1, изменённых: 1, без изменений: 1");
}

TEST_F(ApplyPlanTest, BookkeepingIsNeverTakenFromAFile) {
    const ApplyPlan plan = Plan(
        "[{\"KodUoo\": 100, \"EditDate\": \"2001-01-01T00:00:00\", \"ProgDate\": null, \"ProgID\": 7, "
        "\"PrevProgID\": 8}]");
    ASSERT_EQ(Problems(plan), std::vector<std::string>{});
    EXPECT_EQ(plan.rows[0].action, ApplyAction::Unchanged);
    EXPECT_EQ(std::memcmp(&plan.rows[0].after, &db->cards[2], sizeof db->cards[2]), 0);
    // Still read: a value of the wrong kind is an error there too.
    EXPECT_EQ(Problems(Plan("KodUoo;ProgID\n100;x\n")),
              std::vector<std::string>{"строка 2 (код 100): ProgID: ожидается целое число от 0 до 65535, а не «x»"});
}

// A card the operator chose as the model gives its settings with its SIM use,
// balance check and phones, generation and option bits; nothing of its own:
// a programmed model card makes each difference visible.
TEST_F(ApplyPlanTest, ANewCardTakesTheModelCardsSettingsAndNothingOfItsOwn) {
    SettingsEntry_v20 model = RealisticCard(7, 0x33);
    model.GateIP1[3] = 99;
    model.Version = 1;
    model.Flags = kFlagIndicatorOff | kFlagGsmPriority;
    SetCardText(model.BalPhoneSim2, "89160000099");
    model.EditDate = 44999.5;
    model.ProgDate = 45000.25;
    model.ProgID = 0xDC3B;
    model.PrevProgID = 0x1234;
    const NewCardModel chosen = ModelOfCard(model);
    const ApplyPlan plan = Plan("KodUoo;NCard;Pin1;Pin2\n300;N300;1111;2222\n", &chosen);
    ASSERT_EQ(Problems(plan), std::vector<std::string>{});
    const SettingsEntry_v20& card = plan.rows[0].after;
    EXPECT_EQ(Changed(plan.rows[0]), "");  // stored as the row asked

    // Every device setting but the code, the PINs and the MAC is the model's.
    const SettingsEntry_v20 settings = MakeTemplateCard(card);
    EXPECT_EQ(std::memcmp(&settings, &chosen.card, kDeviceSettingsSize), 0);
    EXPECT_EQ(CardText(card.BalPhoneSim2), "89160000099");
    EXPECT_EQ(card.Flags, kFlagIndicatorOff | kFlagGsmPriority);
    EXPECT_EQ(card.UseSim, 3);
    EXPECT_EQ(card.BalEnable, 1);
    EXPECT_EQ(card.Version, 1);

    // What the model holds of its own never reaches a new card, not even where
    // the row leaves a field out: the model here uses no SIM, so no PIN is needed.
    model.UseSim = 0;
    const NewCardModel noSim = ModelOfCard(model);
    const ApplyPlan bare = Plan("KodUoo;NCard\n300;N300\n", &noSim);
    ASSERT_EQ(Problems(bare), std::vector<std::string>{});
    const SettingsEntry_v20& fresh = bare.rows[0].after;
    const struct {
        const char* field;
        std::string value;
    } own[] = {
        {"KodUoo", "300"},   {"Pin1", "\"\""},     {"Pin2", "\"\""},    {"NCard", "\"N300\""},
        {"Object", "\"\""},  {"Address", "\"\""},  {"Remark", "\"\""},  {"PUK1", "\"\""},
        {"PUK2", "\"\""},    {"Number1", "\"\""},  {"Number2", "\"\""}, {"SIM1_ID", "\"\""},
        {"SIM2_ID", "\"\""}, {"ProgDate", "null"}, {"ProgID", "0"},     {"PrevProgID", "0"},
    };
    for (const auto& [name, value] : own) {
        SCOPED_TRACE(name);
        const CardField& field = *FindCardField(name);
        EXPECT_NE(FieldJson(model, field), value);
        EXPECT_EQ(FieldJson(fresh, field), value);
    }
    EXPECT_EQ(double{fresh.EditDate}, kNow);
    EXPECT_NE(std::memcmp(fresh.Mac, model.Mac, 6), 0);
    EXPECT_EQ(fresh.Mac[0], 0);
}

// What a row gives reaches the device: a PIN puts its SIM in use and a
// balance text switches the check on, unless the file says how they stand.
TEST_F(ApplyPlanTest, APinOrBalanceTextTheRowGivesIsNeverLeftOutOfTheImage) {
    SettingsEntry_v20 model = RealisticCard(7, 0x33);
    model.UseSim = 0;
    model.BalEnable = 0;
    const NewCardModel chosen = ModelOfCard(model);
    db->cards[2].UseSim = 1;
    db->cards[2].BalEnable = 0;
    const ApplyPlan plan = Plan(
        "[{\"KodUoo\": 300, \"NCard\": \"N300\", \"Pin1\": \"1111\"},\n"
        " {\"KodUoo\": 301, \"NCard\": \"N301\", \"Pin1\": \"1111\", \"Pin2\": \"2222\", \"BalCodeSim2\": \"*100#\"},\n"
        " {\"KodUoo\": 100, \"Pin2\": \"4321\"}]",  // card 100 uses SIM 1 and holds this PIN2 already
        &chosen);
    ASSERT_EQ(Problems(plan), std::vector<std::string>{});
    EXPECT_EQ(Changed(plan.rows[0]), "UseSim ");
    EXPECT_EQ(ChangeText(plan.rows[0], *FindCardField("UseSim")), "UseSim: 0 → 1");
    EXPECT_EQ(Changed(plan.rows[1]), "UseSim BalEnable ");
    EXPECT_EQ(ChangeText(plan.rows[1], *FindCardField("BalEnable")), "BalEnable: 0 → 1");
    EXPECT_EQ(plan.rows[1].after.UseSim, 3);
    EXPECT_EQ(plan.rows[2].action, ApplyAction::Changed);
    EXPECT_EQ(ChangeText(plan.rows[2], *FindCardField("UseSim")), "UseSim: 1 → 3");

    // With the columns of their own, the row says how they stand: a text left out is a problem.
    EXPECT_EQ(Problems(Plan("KodUoo;NCard;UseSim;Pin1;Pin2;BalEnable;BalPhoneSim1\n"
                            "302;N302;0;1111;;0;\n"
                            "303;N303;2;1111;2222;1;89160000001\n"
                            "100;N100;1;1234;4321;0;89160000001\n",
                            &chosen)),
              (std::vector<std::string>{
                  "строка 2 (код 302): PIN1 задан, а SIM 1 не используется (UseSim 0)",
                  "строка 3 (код 303): PIN1 задан, а SIM 1 не используется (UseSim 2)",
                  "строка 4 (код 100): PIN2 задан, а SIM 2 не используется (UseSim 1)",
                  "строка 4 (код 100): Телефонный номер 1 для отправки SMS о балансе задан, а проверка баланса "
                  "выключена (BalEnable 0)",
              }));
    // A model using both SIMs needs both PINs, as the window asks.
    const NewCardModel bothSims = ModelOfCard(RealisticCard(8, 0x34));
    const std::vector<std::string> missing = Problems(Plan("KodUoo;NCard;Pin1\n304;N304;1111\n", &bothSims));
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0],
              "строка 2 (код 304): Заполните ВСЕ необходимые поля перед сохранением!\nПропущенные поля:\n\nPIN2\n");
}

// The card stored is the one the window would store after showing it: where
// that is not what the row asked, the plan says so.
TEST_F(ApplyPlanTest, TheCardStoredIsTheCardTheWindowWouldStore) {
    db->templ = MakeTemplateCard(RealisticCard(7, 0x33));
    db->templ.RCControl = 0;  // the window shows 120
    db->templ.TimeGsm = 0;    // and 60
    const ApplyPlan plan = Plan(
        "KodUoo;NCard;UseSim;Pin1;Pin2;RCControl;Flags\n"
        "300;N300;3;1111;2222;;16\n"   // the template's zero interval: stored as shown, said nowhere
        "301;N301;3;1111;2222;0;16\n"  // the row's own zero: stored as shown, and said
        "100;N100;3;1234;4321;;\n");   // card 100 as it is
    ASSERT_EQ(Problems(plan), std::vector<std::string>{});
    EXPECT_EQ(plan.rows[0].after.RCControl, 120);
    EXPECT_EQ(+plan.rows[0].after.TimeGsm, 60u);
    EXPECT_EQ(Changed(plan.rows[0]), "");
    EXPECT_EQ(plan.rows[1].after.RCControl, 120);
    EXPECT_EQ(Changed(plan.rows[1]), "RCControl ");
    EXPECT_EQ(ChangeText(plan.rows[1], *FindCardField("RCControl")), "RCControl: 0 → 120");
    EXPECT_EQ(plan.rows[2].action, ApplyAction::Unchanged);

    // A card the database holds from elsewhere: a row that changes it stores
    // it as the window would, and lists what that changes besides.
    SettingsEntry_v20& legacy = db->cards[5];
    legacy.RCControl = 0;
    SetCardText(legacy.PPPLogin, "old");
    legacy.ImageTail[0] = 7;
    legacy.Reserved2[3] = 9;
    const SettingsEntry_v20 held = legacy;
    const ApplyPlan changed = Plan("KodUoo;Object;RCControl\n101;Склад;\n");
    ASSERT_EQ(Problems(changed), std::vector<std::string>{});
    EXPECT_EQ(Changed(changed.rows[0]), "PPPLogin RCControl ImageTail Object Reserved2 ");
    EXPECT_EQ(ChangeText(changed.rows[0], *FindCardField("RCControl")), "RCControl: 0 → 120");
    EXPECT_EQ(CardText(changed.rows[0].after.PPPLogin), "");
    // A row that names only what the card holds leaves it as it is.
    const ApplyPlan same = Plan("KodUoo;RCControl;Object\n101;0;Магазин №101\n");
    EXPECT_EQ(same.rows[0].action, ApplyAction::Unchanged);
    EXPECT_EQ(std::memcmp(&same.rows[0].after, &held, kCardSize), 0);
    // A PPPoE login no box shows, the window would store empty: a problem, never a loss.
    EXPECT_EQ(Problems(Plan("KodUoo;PPPLogin\n100;user\n")),
              std::vector<std::string>{"строка 2 (код 100): PPPLogin: в окне нет поля для него: сохранённая в окне "
                                       "карточка хранит его пустым"});
}

// A new database's template card has no Ethernet settings: said once, first,
// with what to do; every other problem of the rows is still listed.
TEST_F(ApplyPlanTest, AnEmptyTemplateCardIsSaidOnceNotInEveryRow) {
    db->templ = EmptyCard();
    const ApplyPlan plan = Plan(
        "KodUoo;NCard;Object;Pin1\n"
        "300;N300;Склад;1111\n"
        "301;N301;Склад;12\n"
        "302;N302;Склад;2222\n");
    EXPECT_FALSE(plan.CanApply());
    const std::vector<std::string> problems = Problems(plan);
    ASSERT_EQ(problems.size(), 3u) << ::testing::PrintToString(problems);
    EXPECT_EQ(problems[0],
              ": шаблон БД пуст: укажите --template КОД или столбцы GateIP1, GateIP2, Mask, IPLoc, PortLoc, IPRem1, "
              "PortRem1, IPRem2, PortRem2");
    // The PINs put SIM 1 in use, whose settings the template card lacks as well.
    EXPECT_EQ(problems[1],
              ": в шаблоне БД нет настроек SIM 1, а новые карточки её используют: укажите --template КОД или "
              "столбцы Ip1Gsm, Port1Gsm, APN1, LoginGsm1, PassGsm1");
    // The PIN of two digits, alone in the message that would name the ports too.
    EXPECT_EQ(problems[2],
              "строка 3 (код 301): Ошибочные данные в полях:\n\nPIN1\n\n\n*Номера портов должны быть от 5000 до "
              "65535\n*PIN-коды должны быть 4х-значные");
    EXPECT_EQ(TemplateGapText(TemplateGap::Network, ModelChoice::Window),
              "шаблон БД пуст: выберите карточку-образец или укажите в файле столбцы GateIP1, GateIP2, Mask, "
              "IPLoc, PortLoc, IPRem1, PortRem1, IPRem2, PortRem2");

    // With those columns the rows need nothing of the template card.
    const ApplyPlan given = Plan(
        "KodUoo;NCard;GateIP1;GateIP2;Mask;IPLoc;PortLoc;IPRem1;PortRem1;IPRem2;PortRem2;Pin1;Ip1Gsm;Port1Gsm;"
        "APN1;LoginGsm1;PassGsm1\n"
        "300;N300;192.168.1.1;192.168.2.1;255.255.255.0;192.168.1.50;6001;10.0.0.7;7001;10.0.0.8;7002;1111;"
        "91.100.10.20;9001;internet;mts;mts\n");
    EXPECT_EQ(Problems(given), std::vector<std::string>{});
    EXPECT_FALSE(given.TemplateFallsShort());
    // A file that changes only cards the database holds needs no template card at all.
    EXPECT_EQ(Problems(Plan("KodUoo;Object\n100;Склад\n")), std::vector<std::string>{});
}

// The first MAC the seed draws is already taken: the new card gets the next one.
TEST_F(ApplyPlanTest, DrawnMacsClashWithNoCard) {
    std::mt19937 random(kSeed);
    const std::array<std::uint8_t, 6> first = NewMacAddress(random);
    const std::array<std::uint8_t, 6> second = NewMacAddress(random);
    std::copy(first.begin(), first.end(), db->cards[5].Mac);
    const ApplyPlan plan = Plan("KodUoo;NCard;UseSim;Pin1;Pin2\n300;N300;3;1111;2222\n301;N301;3;1111;2222\n");
    ASSERT_EQ(Problems(plan), std::vector<std::string>{});
    EXPECT_EQ(std::memcmp(plan.rows[0].after.Mac, second.data(), 6), 0);
    EXPECT_NE(std::memcmp(plan.rows[1].after.Mac, second.data(), 6), 0);
}

// The duplicate tests judge the database as the apply would leave it: two
// cards may swap their MAC addresses, a row may not take another's.
TEST_F(ApplyPlanTest, DuplicatesCountAmongTheRowsAndAgainstTheDatabase) {
    db->cards[7] = RealisticCard(102, 0x12);
    const std::string newCard = R"("NCard": "N", "UseSim": 3, "Pin1": "1111", "Pin2": "2222")";
    const std::string file =
        "[{\"KodUoo\": 100, \"Mac\": \"00:1A:2B:3C:4D:11\"},\n"  // card 101's MAC ...
        " {\"KodUoo\": 101, \"Mac\": \"00:1A:2B:3C:4D:10\"},\n"  // ... and card 100's: a swap
        " {\"KodUoo\": 300, \"Mac\": \"00:1A:2B:3C:4D:12\", " +
        newCard +
        "},\n"  // card 102's
        " {\"KodUoo\": 301, \"Mac\": \"00:AA:00:00:00:01\", " +
        newCard +
        "},\n"
        " {\"KodUoo\": 302, \"Mac\": \"00:AA:00:00:00:01\", " +
        newCard +
        "},\n"  // as the row before
        " {\"KodUoo\": 301, " +
        newCard + "}]";  // the same code twice
    const std::string duplicateMac = "Такой MAC-адрес уже есть в базе. Измените MAC-адрес.";
    EXPECT_EQ(Problems(Plan(file)), (std::vector<std::string>{
                                        "строка 3 (код 300): " + duplicateMac,
                                        "строка 4 (код 301): " + duplicateMac,
                                        "строка 5 (код 302): " + duplicateMac,
                                        "строка 6 (код 301): код 301 уже есть в строке 4",
                                    }));
}

TEST_F(ApplyPlanTest, ValuesTheFormCannotHoldAreProblemsNeverCuts) {
    const std::string longObject(100, 'x');
    const ApplyPlan plan = Plan("[{\"KodUoo\": 100, \"Object\": \"" + longObject +
                                "\"},\n"
                                " {\"KodUoo\": 101, \"Cord\": [9,0,0,0,0,0], \"Version\": 3, \"Flags\": 4, "
                                "\"Mac\": \"01:1A:2B:3C:4D:11\", \"Ip2Gsm\": \"1.2.3\"},\n"
                                " {\"KodUoo\": 101, \"Pin1\": \"12345\"}]");
    EXPECT_EQ(Problems(plan),
              (std::vector<std::string>{
                  "строка 1 (код 100): слишком длинный текст в поле «Наименование объекта» (Object): символов 100, а "
                  "помещается не больше 99",
                  "строка 2 (код 101): Mac: MAC-адрес устройства всегда начинается с 00",
                  "строка 2 (код 101): Ip2Gsm: ожидается адрес из четырёх частей через точку, например 91.100.10.20, "
                  "а не «1.2.3»",
                  "строка 2 (код 101): Cord: у шлейфа 1 нет значения 9 (допустимо 0–5)",
                  "строка 2 (код 101): Flags: допустимы биты 1, 2, 8 и 16, а не 4",
                  "строка 2 (код 101): Version: допустимо 1 (43.28 - 43.32) или 2 (43.33 и выше), а не 3",
                  "строка 3 (код 101): код 101 уже есть в строке 2",
              }));
    // A PIN one character too long is the length's problem, never a PIN cut to fit.
    EXPECT_EQ(Problems(Plan("[{\"KodUoo\": 101, \"Pin1\": \"12345\"}]")),
              std::vector<std::string>{"строка 1 (код 101): слишком длинный текст в поле «PIN1» (Pin1): символов 5, а "
                                       "помещается не больше 4"});
    // The card keeps what fits, but the plan may not be applied.
    EXPECT_EQ(CardText(plan.rows[0].after.Object), std::string(99, 'x'));
    EXPECT_FALSE(plan.CanApply());
}

TEST_F(ApplyPlanTest, EveryFailingSaveTestOfEachCardIsListed) {
    const ApplyPlan plan = Plan(
        "KodUoo;NCard;PortLoc;RCControl;UseSim;Pin1;Pin2\n"
        "900;N900;4000;5;3;12;4321\n");
    const std::vector<std::string> problems = Problems(plan);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0],
              "строка 2 (код 900): Ошибочные данные в полях:\n\nПорт УО\nPIN1\n\n\n*Номера портов должны быть от "
              "5000 до 65535\n*PIN-коды должны быть 4х-значные");
    const std::string codeRanges = "строка 2 (код 900): Ошибочные данные в полях:\n\nКод УО\n\n\nВ зависимости";
    EXPECT_EQ(problems[1].substr(0, codeRanges.size()), codeRanges);
    EXPECT_EQ(problems[2],
              "строка 2 (код 900): Неверный интервал контроля резервного канала\nЗначение должно быть от 10 "
              "до 255 минут");
}

TEST_F(ApplyPlanTest, NewCardsThatDoNotFitAreRefusedAsMergeRefuses) {
    for (int slot = 0; slot < kCardSlots - 1; ++slot) {
        db->cards[slot] = MakeCard(static_cast<std::uint32_t>(1000 + slot));
        db->cards[slot].Mac[5] = static_cast<std::uint8_t>(slot);
        db->cards[slot].Mac[4] = static_cast<std::uint8_t>(slot >> 8);
    }
    const std::vector<std::string> lines = NewCardLines(2, 100);
    const ApplyPlan plan = Plan(NewCardsCsv(lines));
    EXPECT_TRUE(plan.TooManyCards());
    EXPECT_EQ(Problems(plan), std::vector<std::string>{": " + ApplyTooLargeText(9001)});
    EXPECT_EQ(ApplyTooLargeText(9001),
              "Карточки не загружены: вместе с новыми в БД было бы 9001 записей, а помещается не более 9000.\n\n"
              "Текущая БД не изменена.");
    // One fits, into the last slot.
    const ApplyPlan one = Plan(NewCardsCsv({lines[0]}));
    EXPECT_EQ(Problems(one), std::vector<std::string>{});
    EXPECT_EQ(one.rows[0].slot, kCardSlots - 1);
}

// The duplicate tests over the index answer as the window's scan of the table.
TEST(CardIndex, AnswersAsTheScanOfTheTable) {
    auto cards = std::make_unique<CardTable>();
    (*cards)[0] = RealisticCard(10, 1);
    (*cards)[1] = RealisticCard(11, 2);
    (*cards)[2] = RealisticCard(10, 3);  // a code twice
    (*cards)[3] = RealisticCard(12, 2);  // a MAC twice
    (*cards)[4] = RealisticCard(13, 4);
    (*cards)[4].EditDate = 0;  // empty: counts for nothing
    const CardIndex index(*cards);
    for (int form = 0; form < 5; ++form) {
        const CardFormValues values = CardFormValuesOf((*cards)[form]);
        for (int slot : {-1, 0, 1, 2, 3, 4, 5}) {
            SCOPED_TRACE(std::to_string(form) + " in slot " + std::to_string(slot));
            EXPECT_EQ(CardFormProblem(values, index, slot), CardFormProblem(values, *cards, slot));
        }
    }
}

TEST(CardFormValues, ACardShowsAsTheFormShowsIt) {
    auto cards = std::make_unique<CardTable>();
    SettingsEntry_v20 card = RealisticCard(100, 1);
    EXPECT_EQ(CardFormProblem(CardFormValuesOf(card), *cards, 0), "");
    card.UseSim = 1;
    card.BalEnable = 0;
    card.RCControl = 0;
    card.Version = 1;
    const CardFormValues f = CardFormValuesOf(card);
    EXPECT_FALSE(f.Box("Pin2").on);
    EXPECT_TRUE(f.Box("Pin1").on);
    EXPECT_EQ(f.Box("BalPhoneSim1").text, "");  // cleared while the balance check is off
    EXPECT_EQ(f.Box("RCControl").text, "120");
    EXPECT_EQ(f.Box("Object").text, "Магазин №100");
    EXPECT_EQ(f.Box("Object").name, "");
    EXPECT_EQ(f.Box("NCard").name, "Номер карточки");
    EXPECT_EQ(f.Boxes("Mac")[5].text, "01");
    EXPECT_EQ(f.Version, 0);
    // A pass-through loop behind a loop 1 that is no entrance loop stays, for the test to refuse.
    card.Cord[1] = 6;
    EXPECT_EQ(CardFormProblem(CardFormValuesOf(card), *cards, 0),
              "Использование проходных шлейфов допускается ТОЛЬКО если первый шлейф настроен как ВХОДНОЙ.");
}

TEST(CardFormValues, TheWindowsMessageIsTheFirstOfAllListed) {
    auto cards = std::make_unique<CardTable>();
    (*cards)[1] = RealisticCard(100, 1);
    SettingsEntry_v20 card = RealisticCard(100, 1);
    card.RCControl = 5;
    card.Cord[0] = card.Cord[1] = 4;
    const CardIndex index(*cards);
    const std::vector<std::string> all = CardFormProblems(CardFormValuesOf(card), index, 0);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], CardFormProblem(CardFormValuesOf(card), *cards, 0));
    EXPECT_EQ(all[2], "Такой код УО уже есть в базе");
    EXPECT_EQ(all[3], "Такой MAC-адрес уже есть в базе. Измените MAC-адрес.");
}

class ApplyWriteTest : public ApplyPlanTest {
protected:
    void SetUp() override {
        ApplyPlanTest::SetUp();
        file = std::make_unique<CardDatabase>(dir_ / "ProgInfo_20.9KT");
        static_cast<CardTables&>(*file) = *db;
        ASSERT_TRUE(file->Save({}));
    }
    std::unique_ptr<CardTables> Load(const std::filesystem::path& path) {
        auto loaded = std::make_unique<CardTables>();
        EXPECT_TRUE(LoadCardFile(path, loaded->cards.data(), kCardSlots, loaded->templ));
        return loaded;
    }
    std::unique_ptr<CardDatabase> file;
};

TEST_F(ApplyWriteTest, TheBackupHoldsTheCardsBeforeTheOneSave) {
    const ApplyPlan plan = Plan(
        "KodUoo;Object;NCard;UseSim;Pin1;Pin2\n101;Склад;N101;3;1234;4321\n"
        "300;x;N300;3;1111;2222\n");
    ASSERT_TRUE(plan.CanApply());
    EXPECT_EQ(WriteApplyPlan(*file, plan, {}), ApplyWriteResult::Written);
    const auto backup = Load(dir_ / kBackupFileName);
    EXPECT_EQ(std::memcmp(backup->cards.data(), db->cards.data(), sizeof db->cards), 0);
    const auto saved = Load(dir_ / "ProgInfo_20.9KT");
    EXPECT_EQ(std::memcmp(&saved->cards[5], &plan.rows[0].after, kCardSize), 0);
    EXPECT_EQ(std::memcmp(&saved->cards[0], &plan.rows[1].after, kCardSize), 0);
    EXPECT_EQ(std::memcmp(&saved->templ, &db->templ, kCardSize), 0);
}

TEST_F(ApplyWriteTest, NothingIsWrittenWhenNothingChangesOrTheFileIsProtected) {
    EXPECT_EQ(WriteApplyPlan(*file, Plan("KodUoo\n100\n"), {}), ApplyWriteResult::NothingChanged);
    EXPECT_FALSE(std::filesystem::exists(dir_ / kBackupFileName));

    ASSERT_EQ(::chmod((dir_ / "ProgInfo_20.9KT").c_str(), 0444), 0);
    std::vector<std::string> reported;
    const ApplyWriteResult result =
        WriteApplyPlan(*file, Plan("KodUoo;Object\n100;Склад\n"),
                       [&](const std::string&, const std::string& text) { reported.push_back(text); });
    EXPECT_EQ(result, ApplyWriteResult::CannotWrite);
    EXPECT_EQ(reported, std::vector<std::string>{"Ошибка записи на диск"});
    EXPECT_FALSE(std::filesystem::exists(dir_ / kBackupFileName));
    EXPECT_EQ(std::memcmp(file->cards.data(), db->cards.data(), sizeof db->cards), 0);
}

}  // namespace
