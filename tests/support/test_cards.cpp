/*
 * Builds cards whose content is the same in each run for the same arguments. Some start from an
 * empty card and get their fields by name; others start from a byte pattern over which chosen
 * fields are then written, so the order matters: a field set before the pattern would be lost.
 * Texts go through SetCardText and ports through SetPort, while addresses and other byte arrays
 * are copied raw.
 */
#include "support/test_cards.h"

#include <algorithm>
#include <cstring>

#include "db/card/day_count.h"

// The code is stored twice, as the number and as the text of NCard: 777 also gives "777".
SettingsEntry_v20 MakeCard(std::uint32_t code, double editDate, const std::string& object) {
    SettingsEntry_v20 c = EmptyCard();
    c.KodUoo = code;
    c.EditDate = editDate;
    SetCardText(c.NCard, std::to_string(code));
    SetCardText(c.Object, object);
    return c;
}

SettingsEntry_v20 PatternCard(std::uint8_t first, std::uint8_t step, std::size_t size) {
    SettingsEntry_v20 card = EmptyCard();
    auto* bytes = reinterpret_cast<std::uint8_t*>(&card);
    // The sum is cut to a byte: with first 3 and step 31 the bytes run 3, 34, 65 up to 251 at
    // index 8, then 282 becomes 26. An odd step repeats no value within 256 bytes. Bytes from size
    // on keep what EmptyCard gave them, and size must not exceed the card.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i * step);
    return card;
}

SettingsEntry_v20 VerifiedCard() {
    SettingsEntry_v20 c = PatternCard(3, 31);
    // From here on chosen fields replace their pattern bytes, which would otherwise be arbitrary
    // values in switches such as UseSim and BalEnable.
    SetPort(c.PortLoc, 6001);
    SetCardText(c.APN1, "internet");
    const std::uint8_t cord[6] = {1, 2, 3, 4, 0, 0};
    std::memcpy(c.Cord, cord, 6);
    SetCardText(c.Pin1, "1111");
    SetCardText(c.Pin2, "2222");
    c.UseSim = 1;
    c.BalEnable = 0;
    c.KodUoo = 777;
    c.Version = 2;
    // A half is exact in a double, so the date can be compared for equality.
    c.EditDate = 45000.5;
    return c;
}

SettingsEntry_v20 TestCard(std::uint8_t version) {
    // Another start and step than VerifiedCard uses: 5, 18, 31 up to 252 at index 19, then 265
    // becomes 9.
    SettingsEntry_v20 card = PatternCard(5, 13);
    const std::uint8_t loops[6] = {1, 2, 3, 4, 0, 1};
    std::memcpy(card.Cord, loops, 6);
    card.KodUoo = 4321;
    card.UseSim = 1;
    card.BalEnable = 0;
    card.Version = version;
    return card;
}

// The arguments reach four fields only: KodUoo, NCard, Object and the last byte of Mac. Two cards
// made with different arguments are alike in everything else.
SettingsEntry_v20 RealisticCard(std::uint32_t code, std::uint8_t macTail) {
    SettingsEntry_v20 c = EmptyCard();
    const std::uint8_t gate1[4] = {192, 168, 1, 1}, gate2[4] = {192, 168, 2, 1}, mask[4] = {255, 255, 255, 0},
                       ipLoc[4] = {192, 168, 1, 50}, rem1[4] = {10, 0, 0, 7}, rem2[4] = {10, 0, 0, 8};
    std::copy(gate1, gate1 + 4, c.GateIP1);
    std::copy(gate2, gate2 + 4, c.GateIP2);
    std::copy(mask, mask + 4, c.Mask);
    std::copy(ipLoc, ipLoc + 4, c.IPLoc);
    std::copy(rem1, rem1 + 4, c.IPRem1);
    std::copy(rem2, rem2 + 4, c.IPRem2);
    const std::uint8_t mac[6] = {0, 0x1A, 0x2B, 0x3C, 0x4D, macTail};
    std::copy(mac, mac + 6, c.Mac);
    SetPort(c.PortLoc, 6001);
    SetPort(c.PortRem1, 7001);
    SetPort(c.PortRem2, 7002);
    SetCardText(c.Pin1, "1234");
    SetCardText(c.Pin2, "4321");
    SetCardText(c.Ip1Gsm, "91.100.10.20");
    SetCardText(c.Ip2Gsm, "91.100.10.21");
    SetCardText(c.Port1Gsm, "9001");
    SetCardText(c.Port2Gsm, "9002");
    SetCardText(c.APN1, "internet.mts.ru");
    SetCardText(c.APN2, "internet.beeline.ru");
    SetCardText(c.LoginGsm1, "mts");
    SetCardText(c.LoginGsm2, "beeline");
    SetCardText(c.PassGsm1, "mts");
    SetCardText(c.PassGsm2, "beeline");
    c.RCControl = 30;
    c.KodUoo = code;
    const std::uint8_t cord[6] = {1, 2, 3, 4, 0, 0};
    std::copy(cord, cord + 6, c.Cord);
    c.Flags = kFlagEthPriority;
    c.Relay[0] = 1;
    c.Relay[1] = 4;
    c.ZumProf = 1;
    c.BalCritical = 50;
    SetCardText(c.BalCodeSim1, "*100#");
    SetCardText(c.BalCodeSim2, "#102#");
    SetCardText(c.BalPhoneSim1, "89161234567");
    c.TimeEth = 30;
    c.TimeGsm = 45;
    c.TimePass = 30;
    SetCardText(c.NCard, ("N" + std::to_string(code)).c_str());
    // One byte per letter, in Windows-1251; the literal must stay escaped because the source
    // itself is not in that encoding.
    SetCardText(c.Object, "\xCC\xE0\xE3\xE0\xE7\xE8\xED \xB9" + std::to_string(code));  // "Магазин №"
    SetCardText(c.Address, "\xF3\xEB. \xCB\xE5\xED\xE8\xED\xE0, 1");                    // "ул. Ленина, 1"
    SetCardText(c.Remark, "-");
    SetCardText(c.PUK1, "11112222");
    SetCardText(c.Number1, "89160000001");
    SetCardText(c.SIM1_ID, "8970101000000001");
    SetCardText(c.PUK2, "33334444");
    SetCardText(c.Number2, "89160000002");
    SetCardText(c.SIM2_ID, "8970102000000002");
    c.EditDate = 44000.25;
    c.UseSim = 3;
    c.Version = 2;
    c.BalEnable = 1;
    return c;
}

SettingsEntry_v20 DistinctCard() {
    SettingsEntry_v20 c = EmptyCard();
    auto* bytes = reinterpret_cast<std::uint8_t*>(&c);
    // Fills the whole card with the letters A to Z in turn, so index 25 holds Z and index 26 holds
    // A again. Bytes that nothing below overwrites stay letters and stand out if printed.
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
    // The largest 16-bit port, where a signed reading would give -1.
    SetPort(c.PortRem1, 65535);
    SetPort(c.PortRem2, 7002);
    SetCardText(c.PPPLogin, "ppp-user");
    // Quotes and a backslash, which output in quoted form has to escape.
    SetCardText(c.PPPPass, "ppp \"secret\" \\ pass");
    SetCardText(c.Pin1, "1234");
    SetCardText(c.Pin2, "5678");
    SetCardText(c.Ip1Gsm, "91.203.4.20");
    // Three parts instead of four: the field is text and holds it as it stands.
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
    // Above 2147483647, so printing it as a signed 32-bit number would show -294967295.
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
    // The line above leaves room for a NUL after its 11 characters; this one fills all 12 bytes,
    // so a reader must stop at the width of the field.
    std::memcpy(c.BalPhoneSim2, "+79037654321", 12);
    c.TimeEth = 61;
    c.TimeGsm = 62;
    c.TimePass = 63;
    // Both ends of the byte range, where signed and unsigned reading differ.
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
    // 46979, above the signed 16-bit range; PrevProgID below has two different bytes, so swapping
    // them would show as 0x0201.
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
