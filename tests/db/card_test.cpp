/*
 * Pins the byte layout and text rules of a card record as it is stored. The tests fill a card
 * through the setters or its fields, then check either raw bytes at fixed offsets or the values
 * the helpers read back. The offsets are written out as plain numbers, so moving or resizing one
 * of these fields fails here instead of quietly shifting stored data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "db/card/card.h"

namespace {

const std::uint8_t* Bytes(const SettingsEntry_v20& c) { return reinterpret_cast<const std::uint8_t*>(&c); }

TEST(CardRecord, PortsAreBigEndianAndUnsigned) {
    SettingsEntry_v20 c = EmptyCard();
    // 6001 is 0x1771, so the high byte 0x17 must come first.
    SetPort(c.PortLoc, 6001);
    EXPECT_EQ(Bytes(c)[22], 0x17);
    EXPECT_EQ(Bytes(c)[23], 0x71);
    SetPort(c.PortRem2, 65535);
    EXPECT_EQ(Bytes(c)[34], 0xFF);
    EXPECT_EQ(Bytes(c)[35], 0xFF);
    EXPECT_EQ(GetPort(c.PortRem2), 65535);
}

TEST(CardRecord, LittleEndianNumbersSitAtTheirOffsets) {
    SettingsEntry_v20 c = EmptyCard();
    c.KodUoo = 0x01020304;
    c.BalCritical = 0x0A0B;
    c.ProgID = 0x1A2B;
    EXPECT_EQ(Bytes(c)[285], 0x04);
    EXPECT_EQ(Bytes(c)[288], 0x01);
    EXPECT_EQ(Bytes(c)[299], 0x0B);
    EXPECT_EQ(Bytes(c)[685], 0x2B);
    EXPECT_EQ(Bytes(c)[686], 0x1A);
}

TEST(CardRecord, SlotInUseThreshold) {
    struct Case {
        double date;
        bool inUse;
    };
    // 0.001 itself counts as in use and anything below it does not. NaN fails every ordered
    // comparison, so it reads as a free slot.
    const Case cases[] = {
        {0.0, false},  {0.0005, false},  {0.000999, false},
        {0.001, true}, {45000.25, true}, {std::numeric_limits<double>::quiet_NaN(), false},
        {-5.0, false},
    };
    for (const Case& k : cases) {
        SettingsEntry_v20 c = EmptyCard();
        c.EditDate = k.date;
        EXPECT_EQ(IsSlotInUse(c), k.inUse) << k.date;
    }
}

TEST(CardRecord, TemplateKeepsSettingsButNotIdentity) {
    SettingsEntry_v20 c = EmptyCard();
    std::memset(&c, 0x5A, sizeof c);  // every byte set, so anything not cleared shows
    c.KodUoo = 1234;
    SetCardText(c.Pin1, "1111");
    SetCardText(c.Pin2, "2222");
    const std::uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(c.Mac, mac, 6);
    c.EditDate = 45000;

    SettingsEntry_v20 t = MakeTemplateCard(c);
    // Unary plus passes a plain value: the field lies at the odd offset 285, where a reference to
    // it would be unaligned.
    EXPECT_EQ(+t.KodUoo, 0u);
    EXPECT_EQ(CardText(t.Pin1), "");
    EXPECT_EQ(CardText(t.Pin2), "");
    for (std::uint8_t b : t.Mac) EXPECT_EQ(b, 0);
    // Every other settings byte is copied.
    for (std::size_t i = 0; i < kDeviceSettingsSize; ++i) {
        // The gaps are the six bytes of Mac from 8, two five-byte PINs from 100 and the four-byte
        // KodUoo from 285.
        bool cleared = (i >= 8 && i < 14) || (i >= 100 && i < 110) || (i >= 285 && i < 289);
        if (!cleared) {
            EXPECT_EQ(Bytes(t)[i], 0x5A) << "byte " << i;
        }
    }
    // Nothing after the settings survives: not in use, no version, no names.
    for (std::size_t i = kDeviceSettingsSize; i < kCardSize; ++i) EXPECT_EQ(Bytes(t)[i], 0) << "byte " << i;
    EXPECT_FALSE(IsSlotInUse(t));
}

TEST(CardRecord, TextFieldsEndAtNulOrAtTheirWidth) {
    SettingsEntry_v20 c = EmptyCard();
    std::string name99(99, 'a');
    SetCardText(c.Object, name99);
    EXPECT_EQ(CardText(c.Object), name99);
    EXPECT_EQ(c.Object[99], '\0');

    SetCardText(c.Object, std::string(150, 'b'));  // truncated to width - 1
    EXPECT_EQ(CardText(c.Object).size(), 99u);

    // Pin1 is five bytes wide, so five digits leave no room for a terminator and reading has to
    // stop at the width.
    std::memset(c.Pin1, '7', sizeof c.Pin1);  // no NUL at all: the whole field
    EXPECT_EQ(CardText(c.Pin1), "77777");

    SetCardText(c.Remark, "ab");
    for (std::size_t i = 2; i < sizeof c.Remark; ++i) EXPECT_EQ(c.Remark[i], '\0');
}

}  // namespace

// The window and the CLI print an ID the same way: operators compare the two.
TEST(CardRecord, ProgrammingIdsAreFourUpperCaseHexDigits) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0x0000, "0000"}, {0x000A, "000A"}, {0xB783, "B783"}, {0xabcd, "ABCD"}, {0xFFFF, "FFFF"}};
    for (const auto& [id, text] : cases) EXPECT_EQ(ProgIdText(id), text) << id;
}
