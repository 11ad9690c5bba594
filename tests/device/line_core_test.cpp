// The programming line's rules without a device: whose device it is, which
// cards it takes and in what order, and the report it leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <cstring>
#include <memory>

#include "db/card/cp1251.h"
#include "db/card/day_count.h"
#include "db/history/change_history.h"
#include "device/line/identity_check.h"
#include "device/line/line_queue.h"
#include "device/line/line_report.h"
#include "support/temp_dir.h"
#include "support/test_cards.h"

namespace {

std::vector<std::uint32_t> Codes(const std::vector<LineItem>& items) {
    std::vector<std::uint32_t> codes;
    for (const LineItem& item : items) codes.push_back(item.code);
    return codes;
}

class LineCardsTest : public testing::Test {
protected:
    void SetUp() override {
        // Slot: code, state. Programmed cards have a programming date after the change.
        Put(0, 300, "Аптека на Ленина", 0);  // never programmed
        Put(1, 100, "Школа", 45001);         // programmed
        Put(2, 200, "", 0);                  // never programmed, no object
        Put(3, 150, "Склад", 44000);         // changed after programming
        Put(4, 120, "Офис", 0);              // never programmed
        cards->at(4).EditDate = 0;           // the slot is empty after all
        Put(5, 110, "Магазин", 44000);       // changed after programming
        SetCardText(cards->at(2).NCard, "0042");
    }
    void Put(int slot, std::uint32_t code, const char* object, double progDate) {
        SettingsEntry_v20& card = cards->at(static_cast<std::size_t>(slot));
        card = MakeCard(code, 45000.5);
        SetCardText(card.Object, *Utf8ToCp1251(object));
        card.ProgDate = progDate;
    }
    std::unique_ptr<CardTable> cards = std::make_unique<CardTable>();
};

struct IdentityCase {
    const char* name;
    std::uint32_t deviceCode;
    DeviceVerdict verdict;
    const char* text;  // for Foreign
};

class IdentityTest : public LineCardsTest, public testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityTest, TheDeviceCodeDecides) {
    const IdentityCase& c = GetParam();
    const SettingsEntry_v20& card = cards->at(5);  // code 110
    const DeviceIdentity identity = CheckDeviceIdentity(c.deviceCode, card, *cards);
    EXPECT_EQ(identity.verdict, c.verdict);
    EXPECT_EQ(identity.deviceCode, c.deviceCode);
    if (c.verdict == DeviceVerdict::Foreign) {
        ASSERT_NE(identity.owner, nullptr);
        EXPECT_EQ(ForeignDeviceText(identity, card), c.text);
    } else {
        EXPECT_EQ(identity.owner, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, IdentityTest,
    testing::Values(
        IdentityCase{"SameCode", 110, DeviceVerdict::Same, nullptr},
        IdentityCase{"NewFromTheFactory", 0, DeviceVerdict::Unknown, nullptr},
        IdentityCase{"CodeNoCardHas", 999, DeviceVerdict::Unknown, nullptr},
        // A slot that is not in use holds no card, whatever its bytes say.
        IdentityCase{"CodeOfAnEmptySlot", 120, DeviceVerdict::Unknown, nullptr},
        IdentityCase{"AnotherCard", 300, DeviceVerdict::Foreign,
                     "В приборе записан код 300 (карточка «Аптека на Ленина»), а записывается карточка 110"},
        IdentityCase{"AnotherCardWithoutObject", 200, DeviceVerdict::Foreign,
                     "В приборе записан код 200 (карточка «0042»), а записывается карточка 110"}),
    [](const testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

TEST_F(LineCardsTest, TheCodeIsReadFromTheSettingsBlock) {
    std::uint8_t block[kSettingsSize] = {};
    std::memcpy(block, &cards->at(0), kSettingsSize);
    EXPECT_EQ(DeviceCodeOf(block), 300u);
}

TEST_F(LineCardsTest, QueuesFollowTheVisitListOrder) {
    // Never programmed first, then changed, each by code; programmed cards and empty slots stay out.
    EXPECT_THAT(Codes(StaleQueue(*cards, ProgrammedDevices{})), testing::ElementsAre(200, 300, 110, 150));
    // Selected cards: programmed ones too, in the same order, each once.
    EXPECT_THAT(Codes(SlotsQueue(*cards, {1, 5, 0, 4, 5, 9000, -1}, ProgrammedDevices{})),
                testing::ElementsAre(300, 110, 100));

    std::vector<std::uint32_t> missing;
    const std::vector<LineItem> given = CodesQueue(*cards, {150, 100, 777, 150, 120}, missing);
    EXPECT_THAT(Codes(given), testing::ElementsAre(150, 100));
    EXPECT_THAT(missing, testing::ElementsAre(777, 120));
    EXPECT_EQ(given[0].slot, 3);
    EXPECT_EQ(given[0].object, "Склад");
    EXPECT_EQ(given[0].status, LineStatus::Waiting);
    EXPECT_TRUE(given[0].included);
}

// The queue asks the device state: a card whose journal run holds what it
// would write now (its changes since lie outside the image) is no longer one
// to program, though its dates say it changed.
TEST_F(LineCardsTest, ACardChangedOutsideTheImageAloneIsNotQueued) {
    ProgrammedDevices devices;
    SettingsEntry_v20& shop = cards->at(5);  // code 110, changed after programming by its dates
    shop.Version = 2;
    devices.Note(ProgramEntry({"2026-12-16T10:00:00+03:00", "u", "h", "2.15"}, 5, shop, shop));
    EXPECT_THAT(Codes(StaleQueue(*cards, devices)), testing::ElementsAre(200, 300, 150));
    // Chosen by hand, it goes among the programmed cards, last.
    EXPECT_THAT(Codes(SlotsQueue(*cards, {5, 3, 0}, devices)), testing::ElementsAre(300, 150, 110));
}

TEST_F(LineCardsTest, AnItemMovesAndTheOthersKeepTheirOrder) {
    std::vector<LineItem> items = StaleQueue(*cards, ProgrammedDevices{});
    MoveLineItem(items, 3, 0);
    EXPECT_THAT(Codes(items), testing::ElementsAre(150, 200, 300, 110));
    MoveLineItem(items, 0, 3);
    EXPECT_THAT(Codes(items), testing::ElementsAre(200, 300, 110, 150));
    MoveLineItem(items, 1, 7);
    EXPECT_THAT(Codes(items), testing::ElementsAre(200, 300, 110, 150));
}

class LineReportTest : public TempDirTest {};

TEST_F(LineReportTest, CsvOpensInARussianSpreadsheetAsItIs) {
    const double time = DayCountFromLocal({2026, 12, 16, 10, 20, 30});
    std::vector<LineReportRow> rows(3);
    // A device new from the factory holds no code: "—", not 0.
    rows[0] = {456, "Аптека; «Центр»", time, 0x1A2B, LineStatus::Done, "", 0};
    rows[1] = {
        457,          "Дом \"у реки\"",    time,
        std::nullopt, LineStatus::Foreign, "В приборе записан код 123 (карточка «Склад»), а записывается карточка 457",
        123};
    rows[2] = {458, "Две\nстроки", time, std::nullopt, LineStatus::Failed, "запись: УОО не отвечает.", std::nullopt};
    // The line's cards: one done, one left out before the start, one not reached.
    std::vector<LineItem> items(3);
    items[0].code = 456;
    items[0].status = LineStatus::Done;
    items[1].code = 999;
    items[1].included = false;
    items[2].code = 459;
    items[2].object = "Не дошли";
    const std::vector<LineReportRow> all = LineReportRows(rows, items);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].code, 459u);
    EXPECT_EQ(all[3].status, LineStatus::Waiting);
    EXPECT_EQ(all[3].time, 0);

    ASSERT_TRUE(WriteLineReportCsv("report.csv", all));
    struct stat info {};
    ASSERT_EQ(stat("report.csv", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::vector<char> bytes = ReadBytes("report.csv");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "\xEF\xBB\xBF"
              "Код УО;Объект;Время;Новый ID;Состояние;Сообщение;Код в приборе\r\n"
              "456;\"Аптека; «Центр»\";2026-12-16 10:20:30;1A2B;готово;;—\r\n"
              "457;\"Дом \"\"у реки\"\"\";2026-12-16 10:20:30;;чужой прибор;В приборе записан код 123 (карточка "
              "«Склад»), а записывается карточка 457;123\r\n"
              "458;\"Две\nстроки\";2026-12-16 10:20:30;;ошибка;запись: УОО не отвечает.;\r\n"
              "459;Не дошли;;;ожидает;;\r\n");
}

// A write-protected file is never replaced, even for root.
TEST_F(LineReportTest, AWriteProtectedReportIsNotReplaced) {
    WriteBytes("report.csv", "kept", 4);
    std::filesystem::permissions("report.csv", std::filesystem::perms::owner_read);
    EXPECT_FALSE(WriteLineReportCsv("report.csv", {}));
    const std::vector<char> bytes = ReadBytes("report.csv");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "kept");
}

TEST(LineSummary, CountsTheCardsOfTheLineAndTheForeignDevices) {
    std::vector<LineItem> items(6);
    items[0].status = LineStatus::Done;
    items[1].status = LineStatus::Done;
    items[2].status = LineStatus::Differs;
    items[3].status = LineStatus::Failed;
    items[4].status = LineStatus::Skipped;
    items[5].included = false;
    std::vector<LineReportRow> rows(2);
    rows[0].status = LineStatus::Foreign;
    rows[1].status = LineStatus::Done;
    EXPECT_EQ(LineSummaryText(items, rows),
              "Карточек: 5. Готово: 2, расхождение после записи: 1, ошибка: 1, пропущено: 1, ожидает: 0. Чужих "
              "приборов не записано: 1.");
}

}  // namespace
