// `show` and `show --json` print a card exactly as the golden files hold it:
// scripts parse this output, so a field, an order or a format never changes
// unnoticed.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "../support/temp_dir.h"
#include "db/card_file.h"
#include "db/day_count.h"
#include "run_process.h"

namespace {

// Every field holds a value no other field holds; texts carry bytes after their
// NUL, which no printer may show.
SettingsEntry_v20 DistinctCard() {
    SettingsEntry_v20 c = EmptyCard();
    auto* bytes = reinterpret_cast<std::uint8_t*>(&c);
    for (std::size_t i = 0; i < kCardSize; ++i) bytes[i] = static_cast<std::uint8_t>(0x41 + i % 26);
    const std::uint8_t gate1[4] = {10, 1, 2, 3}, gate2[4] = {10, 4, 5, 6}, mask[4] = {255, 255, 254, 0},
                       loc[4] = {192, 168, 7, 8}, rem1[4] = {172, 16, 9, 10}, rem2[4] = {172, 16, 11, 12};
    std::memcpy(c.GateIP1, gate1, 4);
    std::memcpy(c.GateIP2, gate2, 4);
    std::memcpy(c.Mask, mask, 4);
    std::memcpy(c.IPLoc, loc, 4);
    std::memcpy(c.IPRem1, rem1, 4);
    std::memcpy(c.IPRem2, rem2, 4);
    const std::uint8_t mac[6] = {0, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE};
    std::memcpy(c.Mac, mac, 6);
    SetPort(c.PortLoc, 6001);
    SetPort(c.PortRem1, 65535);
    SetPort(c.PortRem2, 7002);
    SetCardText(c.PPPLogin, "ppp-user");
    SetCardText(c.PPPPass, "ppp \"secret\" \\ pass");
    SetCardText(c.Pin1, "1234");
    SetCardText(c.Pin2, "5678");
    SetCardText(c.Ip1Gsm, "91.203.4.20");
    SetCardText(c.Ip2Gsm, "1.2.3");
    SetCardText(c.Port1Gsm, "7001");
    SetCardText(c.Port2Gsm, "65535");
    SetCardText(c.APN1, "internet.mts.ru");
    SetCardText(c.APN2, "\xE8\xED\xF2\xE5\xF0\xED\xE5\xF2");  // "интернет"
    SetCardText(c.LoginGsm1, "mts");
    SetCardText(c.LoginGsm2, "beeline");
    SetCardText(c.PassGsm1, "mts-pass");
    SetCardText(c.PassGsm2, "");
    c.RCControl = 121;
    c.KodUoo = 4000000001u;
    const std::uint8_t cord[6] = {5, 1, 2, 3, 4, 6};
    std::memcpy(c.Cord, cord, 6);
    c.Flags = 0x1B;
    c.Relay[0] = 2;
    c.Relay[1] = 6;
    c.ZumProf = 1;
    c.BalCritical = 1000;
    SetCardText(c.BalCodeSim1, "*100#");
    SetCardText(c.BalCodeSim2, "#102#");
    SetCardText(c.BalPhoneSim1, "89161234567");
    SetCardText(c.BalPhoneSim2, "+7903765432");  // the whole width, no NUL
    std::memcpy(c.BalPhoneSim2, "+79037654321", 12);
    c.TimeEth = 61;
    c.TimeGsm = 62;
    c.TimePass = 63;
    const std::uint8_t tail[4] = {0, 1, 254, 255};
    std::memcpy(c.ImageTail, tail, 4);
    SetCardText(c.NCard, "N-0042");
    SetCardText(c.Object,
                "\xD1\xEA\xEB\xE0\xE4 \xB9"
                "5");                                                 // "Склад №5"
    SetCardText(c.Address, "\xF3\xEB. \xCB\xE5\xED\xE8\xED\xE0, 1");  // "ул. Ленина, 1"
    SetCardText(c.Remark, "");
    SetCardText(c.PUK1, "11112222");
    SetCardText(c.Number1, "+79161112233");
    SetCardText(c.SIM1_ID, "8970101000000000001");
    c.EditDate = DayCountFromLocal({2012, 3, 25, 14, 5, 9, 0});
    c.ProgDate = DayCountFromLocal({2013, 1, 2, 0, 0, 0, 0});
    c.ProgID = 0xB783;
    c.PrevProgID = 0x0102;
    c.UseSim = 3;
    SetCardText(c.PUK2, "33334444");
    SetCardText(c.Number2, "+79035556677");
    SetCardText(c.SIM2_ID, "8970101000000000002");
    c.Version = 2;
    c.Reserved1[0] = 7;
    c.Reserved1[1] = 8;
    c.BalEnable = 9;
    for (std::size_t i = 0; i < sizeof c.Reserved2; ++i) c.Reserved2[i] = static_cast<std::uint8_t>(200 + i);
    return c;
}

std::string Golden(const char* name) {
    std::ifstream file(std::string(UOO9KT_GOLDEN_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), {}};
}

class ShowGoldenTest : public TempDirTest {};

TEST_F(ShowGoldenTest, TextAndJsonAreByteForByteTheGoldenOnes) {
    auto db = std::make_unique<CardTables>();
    db->cards[12] = DistinctCard();
    ErrorReport none = [](const std::string&, const std::string&) {};
    ASSERT_TRUE(SaveCardFile(kDatabaseFileName, db->cards.data(), kCardSlots, db->templ, none));

    const ProcessResult text = RunProcess(UOO9KT_CLI, {"show", "4000000001"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, Golden("show.txt"));
    const ProcessResult json = RunProcess(UOO9KT_CLI, {"show", "4000000001", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, Golden("show.json"));
}

}  // namespace
