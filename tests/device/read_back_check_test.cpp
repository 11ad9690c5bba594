#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "device/device_image.h"
#include "db/card/image_settings.h"
#include "db/card/read_back_check.h"
#include "support/test_cards.h"

namespace {

SettingsEntry_v20 Card(int version) {
    SettingsEntry_v20 c = PatternCard(5, 13);
    SetCardText(c.Pin1, "1111");
    SetCardText(c.Pin2, "2222");
    SetCardText(c.BalCodeSim1, "*100#");
    const std::uint8_t cord[6] = {5, 1, 2, 3, 4, 6};  // entrance and pass-through loops: generation 2 only
    std::memcpy(c.Cord, cord, 6);
    c.Mac[0] = 0x34;  // cards from other sources may hold one; no device keeps it
    c.UseSim = 2;
    c.BalEnable = 0;
    c.Version = static_cast<std::uint8_t>(version);
    c.EditDate = 45000.5;
    return c;
}

// What a reading run hands over after the device took `card`'s image.
std::vector<std::uint8_t> ReadBackOf(const SettingsEntry_v20& card, int generation, unsigned seed) {
    std::uint8_t image[kImageLengthGen2]{};
    std::uint16_t crc = 0;
    std::mt19937 random(seed);
    const int length = BuildDeviceImage(&card, image, &crc, generation, random);
    std::vector<std::uint8_t> block(kSettingsSize);
    std::int32_t decoded = 0;
    EXPECT_TRUE(ParseDeviceImage(image, length, block.data(), &decoded));
    return block;
}

TEST(ReadBackCheck, TheCardsOwnImageAgreesInEitherGeneration) {
    for (int generation : {1, 2}) {
        SCOPED_TRACE(generation);
        const SettingsEntry_v20 card = Card(generation);
        std::vector<std::uint8_t> block = ReadBackOf(card, generation, 99);
        block[offsetof(SettingsEntry_v20, Mac)] = 0x12;  // the device's own first MAC byte never counts
        const ReadBackCheck check = CheckReadBack(block.data(), generation, card);
        EXPECT_TRUE(check.Equal()) << (check.fields.empty() ? "generation" : check.fields[0]->name);
        // The PIN of the unused SIM and the balance texts are what the image made of them.
        EXPECT_EQ(check.expected.Pin1[0], '\0');
        EXPECT_EQ(check.expected.BalCodeSim1[0], '\0');
        EXPECT_EQ(CardText(check.expected.Pin2), "2222");
    }
}

TEST(ReadBackCheck, CountsChangedFieldsAndAnotherGeneration) {
    const SettingsEntry_v20 card = Card(2);
    std::vector<std::uint8_t> block = ReadBackOf(card, 2, 1);
    block[offsetof(SettingsEntry_v20, TimeGsm)] ^= 1;
    block[offsetof(SettingsEntry_v20, Pin2)] = '3';
    ReadBackCheck check = CheckReadBack(block.data(), 2, card);
    ASSERT_EQ(check.fields.size(), 2u);
    EXPECT_EQ(check.fields[0]->name, "Pin2");
    EXPECT_EQ(check.fields[1]->name, "TimeGsm");
    EXPECT_EQ(check.Count(), 2);

    SettingsEntry_v20 firstGeneration = card;
    firstGeneration.Version = 1;
    check = CheckReadBack(ReadBackOf(card, 2, 1).data(), 2, firstGeneration);
    EXPECT_TRUE(check.fields.empty());
    EXPECT_TRUE(check.GenerationDiffers());
    EXPECT_EQ(check.Count(), 1);
    EXPECT_FALSE(check.Equal());
}

// The one rule of what a device holds is the codec's own: for any card bytes,
// every UseSim and BalEnable value and both generations, what a device of that
// generation reads back after taking the card's image.
TEST(ReadBackCheck, SettingsInImageAreWhatTheDeviceReadsBack) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 400; ++round) {
        SettingsEntry_v20 card = EmptyCard();
        auto* bytes = reinterpret_cast<std::uint8_t*>(&card);
        for (std::size_t i = 0; i < kCardSize; ++i) bytes[i] = static_cast<std::uint8_t>(byte(random));
        card.UseSim = static_cast<std::uint8_t>(round % 5);
        card.BalEnable = static_cast<std::uint8_t>(round % 3 == 0 ? 0 : byte(random));
        for (int generation : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", generation " << generation);
            const std::vector<std::uint8_t> read = ReadBackOf(card, generation, 3);
            const SettingsEntry_v20 held = SettingsInImage(card, generation);
            EXPECT_EQ(std::memcmp(read.data(), &held, kDeviceSettingsSize), 0);
        }
    }
}

}  // namespace
