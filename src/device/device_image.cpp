/*
 * Converts between the card struct and the two byte layouts a device can hold. Generation 2 is the
 * first 358 bytes of the card itself; generation 1 shares only the first 289, folds six loop types
 * into three bit masks and packs the other fields behind them. Building ends in StoreTail, which
 * adds the random pair and then the CRC over everything before it. Parsing restores the card
 * layout and carries the received CRC along unchecked.
 */
#include "device/device_image.h"

#include <cstddef>
#include <cstring>

#include "db/card/image_settings.h"
#include "device/checksums.h"

namespace {

// Generation-1 offsets of the fields that follow the folded loop bytes.
constexpr std::size_t kGen1Loops = 289;
// Every offset is the one before it plus that field's size: three loop bytes from 289 lead to 292,
// one flag byte to 293, two relay bytes to 295, and so on to the CRC at 351, which ends the 353
// bytes.
constexpr std::size_t kGen1Flags = 292;
constexpr std::size_t kGen1Relay = 293;
constexpr std::size_t kGen1BalCritical = 295;
constexpr std::size_t kGen1BalTexts = 297;
constexpr std::size_t kGen1TimeEth = 345;
constexpr std::size_t kGen1TimeGsm = 347;
constexpr std::size_t kGen1Random = 349;
constexpr std::size_t kGen1Crc = 351;

// These are positions in the card layout as well: ParseDeviceImage moves a generation-1 tail to
// them.
constexpr std::size_t kGen2Random = 354;
constexpr std::size_t kGen2Crc = 356;

constexpr std::size_t kBalTextsSize = std::size_t{4} * 12;

// The four 12-byte texts are copied as one block, so BalPhoneSim2 has to end exactly 48 bytes
// after BalCodeSim1 starts.
static_assert(offsetof(SettingsEntry_v20, BalPhoneSim2) + 12 ==
              offsetof(SettingsEntry_v20, BalCodeSim1) + kBalTextsSize);

// Bits of one loop in the three generation-1 loop bytes, by loop type.
struct LoopBits {
    bool low, high, control;
};

// Types outside 1 to 4 set no bit, so the image cannot tell them apart and they read back as 0.
LoopBits Gen1LoopBits(std::uint8_t type) {
    switch (type) {
        case 1: return {true, false, false};
        case 2: return {false, true, false};
        case 3: return {true, true, false};
        case 4: return {false, false, true};
        default: return {false, false, false};  // also entrance and pass-through loops
    }
}

// Reverses Gen1LoopBits for types 1 to 4. Control is tested last, so it counts only when neither
// low nor high is set.
std::uint8_t Gen1LoopType(bool low, bool high, bool control) {
    if (low && high) return 3;
    if (low) return 1;
    if (high) return 2;
    if (control) return 4;
    return 0;
}

// The CRC covers bytes 0 to crcAt - 1, the random pair included, so the pair must be in place
// before it is computed. The CRC goes in low byte first: 0x1234 is stored as 0x34, 0x12.
void StoreTail(std::uint8_t* image, std::size_t randomAt, std::size_t crcAt, std::uint16_t* crc, std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 254);
    image[randomAt] = static_cast<std::uint8_t>(byte(random));
    image[randomAt + 1] = static_cast<std::uint8_t>(byte(random));
    const std::uint16_t value = Crc16(image, static_cast<int>(crcAt));
    image[crcAt] = static_cast<std::uint8_t>(value & 0xFF);
    image[crcAt + 1] = static_cast<std::uint8_t>(value >> 8);
    *crc = value;
}

}  // namespace

int BuildDeviceImage(const SettingsEntry_v20* card, std::uint8_t* image, std::uint16_t* crc, int generation,
                     std::mt19937& random) {
    if (card == nullptr || image == nullptr || crc == nullptr) return 0;
    if (generation != 1 && generation != 2) return 0;
    // What the device is to hold, the left-out texts already emptied; the layout follows.
    const SettingsEntry_v20 held = SettingsInImage(*card, generation);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&held);
    const std::size_t balTexts = offsetof(SettingsEntry_v20, BalCodeSim1);
    if (generation == 2) {
        // The copy also brings along the card's own last four bytes, which StoreTail then
        // overwrites with a new random pair and CRC.
        std::memcpy(image, bytes, kImageLengthGen2);
        StoreTail(image, kGen2Random, kGen2Crc, crc, random);
        return kImageLengthGen2;
    }
    std::memcpy(image, bytes, kGen1Loops);
    std::uint8_t low = 0, high = 0, control = 0;
    for (int loop = 0; loop < 6; ++loop) {
        // Loop n becomes bit n of the masks. Types 1, 3, 4, 0, 0, 2 give low 0x03, high 0x22 and
        // control 0x04.
        const LoopBits bits = Gen1LoopBits(held.Cord[loop]);
        const auto mask = static_cast<std::uint8_t>(1u << loop);
        if (bits.low) low |= mask;
        if (bits.high) high |= mask;
        if (bits.control) control |= mask;
    }
    image[kGen1Loops] = low;
    image[kGen1Loops + 1] = high;
    image[kGen1Loops + 2] = control;
    image[kGen1Flags] = held.Flags;
    std::memcpy(image + kGen1Relay, held.Relay, 2);
    std::memcpy(image + kGen1BalCritical, bytes + offsetof(SettingsEntry_v20, BalCritical), 2);
    std::memcpy(image + kGen1BalTexts, bytes + balTexts, kBalTextsSize);
    std::memcpy(image + kGen1TimeEth, bytes + offsetof(SettingsEntry_v20, TimeEth), 2);
    std::memcpy(image + kGen1TimeGsm, bytes + offsetof(SettingsEntry_v20, TimeGsm), 2);
    StoreTail(image, kGen1Random, kGen1Crc, crc, random);
    return kImageLengthGen1;
}

bool ParseDeviceImage(const std::uint8_t* data, int count, std::uint8_t* settings, std::int32_t* generation) {
    if (data == nullptr || settings == nullptr || generation == nullptr) return false;
    if (count == kImageLengthGen2) {
        std::memcpy(settings, data, kImageLengthGen2);
        *generation = 2;
        return true;
    }
    if (count != kImageLengthGen1) return false;
    // Card bytes that generation 1 does not carry end up 0 instead of keeping what the caller's
    // buffer held.
    std::memset(settings, 0, kSettingsSize);
    std::memcpy(settings, data, kGen1Loops);
    for (int loop = 0; loop < 6; ++loop) {
        const auto mask = static_cast<std::uint8_t>(1u << loop);
        // Takes bit n of the three masks back to one type: low 0x03, high 0x22 and control 0x04
        // become 1, 3, 4, 0, 0, 2 again.
        settings[offsetof(SettingsEntry_v20, Cord) + loop] =
            Gen1LoopType(data[kGen1Loops] & mask, data[kGen1Loops + 1] & mask, data[kGen1Loops + 2] & mask);
    }
    settings[offsetof(SettingsEntry_v20, Flags)] = data[kGen1Flags];
    std::memcpy(settings + offsetof(SettingsEntry_v20, Relay), data + kGen1Relay, 2);
    std::memcpy(settings + offsetof(SettingsEntry_v20, BalCritical), data + kGen1BalCritical, 2);
    std::memcpy(settings + offsetof(SettingsEntry_v20, BalCodeSim1), data + kGen1BalTexts, kBalTextsSize);
    std::memcpy(settings + offsetof(SettingsEntry_v20, TimeEth), data + kGen1TimeEth, 2);
    std::memcpy(settings + offsetof(SettingsEntry_v20, TimeGsm), data + kGen1TimeGsm, 2);
    // The CRC moved here was computed over the 351 bytes of the generation-1 layout, not over this
    // block, so it has to be checked on the received data and not on the converted settings.
    std::memcpy(settings + kGen2Random, data + kGen1Random, 2);
    std::memcpy(settings + kGen2Crc, data + kGen1Crc, 2);
    *generation = 1;
    return true;
}
