/*
 * Checks the checksums and the device image byte by byte, against offsets and lengths written out
 * as plain numbers. FullCard makes a card, Build turns it into an image with a fixed random seed,
 * and the image tests compare ranges of the result with the card's fields. The parse tests go the
 * other way, from an image to a settings block, on images from Build or laid out by hand. A
 * generation 2 image has 358 bytes and a generation 1 image 353, and both end in their own CRC.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>

#include "db/card/card.h"
#include "device/checksums.h"
#include "device/device_image.h"
#include "support/test_cards.h"

namespace {

const std::uint8_t* Bytes(const char* text) { return reinterpret_cast<const std::uint8_t*>(text); }

// The frame checksum brings the sum of the bytes to zero: 0x61 + 0x62 + 0x63 is 0x126, its low
// byte is 0x26, and 0x100 - 0x26 gives 0xDA. In the same way 3A 00 gives 0xC6. An empty input
// gives 0 for both functions, and so does a negative count for the CRC.
TEST(Checksums, KnownValues) {
    EXPECT_EQ(Crc16(Bytes("123456789"), 9), 0x2189);
    EXPECT_EQ(Crc16(Bytes("123456789"), 0), 0);
    EXPECT_EQ(Crc16(Bytes("123456789"), -1), 0);
    EXPECT_EQ(FrameChecksum(Bytes("abc"), 3), 0xDA);
    const std::uint8_t endFrameHead[] = {0x3A, 0x00};
    EXPECT_EQ(FrameChecksum(endFrameHead, 2), 0xC6);
    EXPECT_EQ(FrameChecksum(Bytes("abc"), 0), 0);
}

// A card with every settings byte set to something recognisable.
SettingsEntry_v20 FullCard(std::uint8_t version) {
    SettingsEntry_v20 card = PatternCard(1, 7, kSettingsSize);
    SetCardText(card.Pin1, "1234");
    SetCardText(card.Pin2, "5678");
    SetCardText(card.BalCodeSim1, "*100#");
    SetCardText(card.BalPhoneSim2, "+79001234567");
    const std::uint8_t loops[6] = {1, 2, 3, 4, 0, 2};
    std::memcpy(card.Cord, loops, 6);
    card.Flags = 0x19;
    card.ZumProf = 1;
    card.TimePass = 30;
    // With both SIMs in use and the balance check on, the builder blanks nothing, so tests can
    // compare the image with the card as it stands.
    card.UseSim = 3;
    card.BalEnable = 1;
    card.Version = version;
    return card;
}

// Sized for the longer generation and zeroed, so the five bytes after a generation 1 image are
// defined.
struct Built {
    std::uint8_t image[kImageLengthGen2]{};
    std::uint16_t crc = 0;
    int length = 0;
};

Built Build(const SettingsEntry_v20& card, int generation, unsigned seed = 1) {
    std::mt19937 random(seed);
    Built built;
    built.length = BuildDeviceImage(&card, built.image, &built.crc, generation, random);
    return built;
}

// The CRC covers the 354 settings bytes and the two random bytes after them. It is stored low byte
// first, which is why running the CRC on over its own two bytes gives 0.
TEST(DeviceImage, Generation2CopiesSettingsAndEndsWithItsCrc) {
    const SettingsEntry_v20 card = FullCard(2);
    const Built b = Build(card, 2);
    ASSERT_EQ(b.length, 358);
    EXPECT_EQ(std::memcmp(b.image, &card, 354), 0);
    EXPECT_EQ(b.crc, Crc16(b.image, 356));
    EXPECT_EQ(b.image[356], b.crc & 0xFF);
    EXPECT_EQ(b.image[357], b.crc >> 8);
    EXPECT_EQ(Crc16(b.image, 358), 0);
}

// Six loop bytes become three and two single-byte fields go, so 358 - 3 - 2 leaves 353.
TEST(DeviceImage, Generation1FoldsLoopsAndDropsTwoFields) {
    const SettingsEntry_v20 card = FullCard(1);
    const Built b = Build(card, 1);
    ASSERT_EQ(b.length, 353);
    EXPECT_EQ(std::memcmp(b.image, &card, 289), 0);
    // Bit n of these three bytes belongs to loop n + 1. Loops {1, 2, 3, 4, 0, 2} set bits 0 and 2
    // in the first (values 1 and 3), bits 1, 2 and 5 in the second (values 2 and 3) and bit 3 in
    // the third (value 4).
    EXPECT_EQ(b.image[289], 0x05);
    EXPECT_EQ(b.image[290], 0x26);
    EXPECT_EQ(b.image[291], 0x08);
    EXPECT_EQ(b.image[292], card.Flags);
    EXPECT_EQ(std::memcmp(b.image + 293, card.Relay, 2), 0);
    EXPECT_EQ(std::memcmp(b.image + 295, &card.BalCritical, 2), 0);
    EXPECT_EQ(std::memcmp(b.image + 297, card.BalCodeSim1, 48), 0);
    EXPECT_EQ(std::memcmp(b.image + 345, &card.TimeEth, 2), 0);
    EXPECT_EQ(std::memcmp(b.image + 347, &card.TimeGsm, 2), 0);
    EXPECT_EQ(b.crc, Crc16(b.image, 351));
    EXPECT_EQ(Crc16(b.image, 353), 0);
}

TEST(DeviceImage, EntranceAndPassThroughLoopsGoAsDisabledInGeneration1) {
    SettingsEntry_v20 card = FullCard(1);
    // Values 5 and 6 have no bit in the three packed bytes, so they come out the same as 0.
    const std::uint8_t loops[6] = {5, 6, 0, 0, 6, 5};
    std::memcpy(card.Cord, loops, 6);
    const Built b = Build(card, 1);
    EXPECT_EQ(b.image[289] | b.image[290] | b.image[291], 0);
}

TEST(DeviceImage, PinsOfUnusedSimsReadAsEmpty) {
    struct Case {
        std::uint8_t useSim;
        bool pin1Kept, pin2Kept;
    };
    // Bit 0 of UseSim keeps the first PIN and bit 1 the second; 7 shows that a higher bit changes
    // nothing.
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {7, true, true}};
    for (int generation : {1, 2}) {
        for (const Case& c : cases) {
            SettingsEntry_v20 card = FullCard(static_cast<std::uint8_t>(generation));
            card.UseSim = c.useSim;
            const Built b = Build(card, generation);
            SCOPED_TRACE(testing::Message() << "gen " << generation << " UseSim " << int(c.useSim));
            EXPECT_EQ(b.image[100], c.pin1Kept ? '1' : 0);
            EXPECT_EQ(b.image[105], c.pin2Kept ? '5' : 0);
            // Only the first byte is cleared.
            EXPECT_EQ(std::memcmp(b.image + 101, "234", 3), 0);
            EXPECT_EQ(std::memcmp(b.image + 106, "678", 3), 0);
        }
    }
}

TEST(DeviceImage, BalanceTextsAreZeroWhenTheCheckIsOff) {
    for (int generation : {1, 2}) {
        SettingsEntry_v20 card = FullCard(static_cast<std::uint8_t>(generation));
        card.BalEnable = 0;
        const Built b = Build(card, generation);
        // The generation 1 offsets are 4 lower: 3 bytes from the packed loops and 1 from a dropped
        // field ahead of these.
        const std::size_t texts = generation == 2 ? 301 : 297;
        const std::size_t critical = generation == 2 ? 299 : 295;
        SCOPED_TRACE(generation);
        for (std::size_t i = 0; i < 48; ++i) EXPECT_EQ(b.image[texts + i], 0) << i;
        EXPECT_EQ(std::memcmp(b.image + critical, &card.BalCritical, 2), 0);
    }
}

TEST(DeviceImage, RandomBytesAreNever255AndChangeTheCrc) {
    const SettingsEntry_v20 card = FullCard(2);
    // One generator serves the whole loop. Seeding it anew in each run would repeat the same two
    // bytes, and the CRC could not differ.
    std::mt19937 random(42);
    bool differentCrc = false;
    std::uint16_t firstCrc = 0;
    // With 10000 bytes drawn, a builder that let 255 through at an even chance would almost surely
    // be caught.
    for (int run = 0; run < 5000; ++run) {
        std::uint8_t image[kImageLengthGen2];
        std::uint16_t crc = 0;
        ASSERT_EQ(BuildDeviceImage(&card, image, &crc, 2, random), 358);
        ASSERT_NE(image[354], 255);
        ASSERT_NE(image[355], 255);
        if (run == 0)
            firstCrc = crc;
        else
            differentCrc |= crc != firstCrc;
    }
    EXPECT_TRUE(differentCrc);
}

TEST(DeviceImage, OtherGenerationsAndMissingPointersWriteNothing) {
    const SettingsEntry_v20 card = FullCard(0);
    std::mt19937 random(1);
    for (int generation : {0, 3, -1, 255}) {
        std::uint8_t image[kImageLengthGen2];
        // The fill value shows up a write to even one byte of the image when the generation is
        // refused.
        std::memset(image, 0xEE, sizeof image);
        std::uint16_t crc = 0x1234;
        EXPECT_EQ(BuildDeviceImage(&card, image, &crc, generation, random), 0);
        EXPECT_EQ(crc, 0x1234);
        for (std::uint8_t byte : image) ASSERT_EQ(byte, 0xEE);
    }
    std::uint8_t image[kImageLengthGen2];
    std::uint16_t crc = 0;
    EXPECT_EQ(BuildDeviceImage(nullptr, image, &crc, 2, random), 0);
    EXPECT_EQ(BuildDeviceImage(&card, nullptr, &crc, 2, random), 0);
    EXPECT_EQ(BuildDeviceImage(&card, image, nullptr, 2, random), 0);
}

TEST(ParseDeviceImage, Generation2PassesUnchanged) {
    const Built b = Build(FullCard(2), 2);
    std::uint8_t block[kSettingsSize];
    std::int32_t generation = 0;
    ASSERT_TRUE(ParseDeviceImage(b.image, 358, block, &generation));
    EXPECT_EQ(generation, 2);
    EXPECT_EQ(std::memcmp(block, b.image, 358), 0);
}

TEST(ParseDeviceImage, Generation1RoundTripsWithoutTheDroppedFields) {
    SettingsEntry_v20 card = FullCard(1);
    const Built b = Build(card, 1);
    std::uint8_t block[kSettingsSize];
    // Filled beforehand so that the two fields absent from the image must be set to zero by the
    // parser, not left as they were.
    std::memset(block, 0xEE, sizeof block);
    std::int32_t generation = 0;
    ASSERT_TRUE(ParseDeviceImage(b.image, 353, block, &generation));
    EXPECT_EQ(generation, 1);
    SettingsEntry_v20 expected = card;
    expected.ZumProf = 0;
    expected.TimePass = 0;
    // The last four bytes of the shorter image, from offset 349, land in ImageTail, so the
    // device's CRC survives the change of layout.
    std::memcpy(expected.ImageTail, b.image + 349, 4);
    EXPECT_EQ(std::memcmp(block, &expected, kSettingsSize), 0);
}

TEST(ParseDeviceImage, Generation1LoopBitsDecodeByPrecedence) {
    // The CRC bytes stay zero here and the parse must still succeed. A bit in 289 or 290 outweighs
    // one in 291: the value is 4 only where 291 stands alone.
    std::uint8_t image[kImageLengthGen1]{};
    // loop 1: 289+291 -> 1; loop 2: 291 only -> 4; loop 3: 289+290+291 -> 3;
    // loop 4: 290+291 -> 2; loop 5: nothing -> 0; loop 6: 289 -> 1.
    image[289] = 0b100101;
    image[290] = 0b001100;
    image[291] = 0b001111;
    std::uint8_t block[kSettingsSize];
    std::int32_t generation = 0;
    ASSERT_TRUE(ParseDeviceImage(image, 353, block, &generation));
    const std::uint8_t expected[6] = {1, 4, 3, 2, 0, 1};
    EXPECT_EQ(std::memcmp(block + 289, expected, 6), 0);
}

TEST(ParseDeviceImage, OtherLengthsLeaveTheOutputsAlone) {
    std::uint8_t image[400]{};
    // The counts include the neighbours of both valid lengths, 353 and 358, since the length alone
    // tells the generations apart.
    for (int count : {0, 300, 352, 354, 357, 359}) {
        std::uint8_t block[kSettingsSize];
        std::memset(block, 0xEE, sizeof block);
        std::int32_t generation = 5;
        EXPECT_FALSE(ParseDeviceImage(image, count, block, &generation)) << count;
        EXPECT_EQ(generation, 5);
        for (std::uint8_t byte : block) ASSERT_EQ(byte, 0xEE);
    }
    std::int32_t generation = 0;
    EXPECT_FALSE(ParseDeviceImage(nullptr, 358, image, &generation));
    EXPECT_FALSE(ParseDeviceImage(image, 358, nullptr, &generation));
    EXPECT_FALSE(ParseDeviceImage(image, 358, image, nullptr));
}

}  // namespace
