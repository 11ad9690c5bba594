// The configuration card: one packed 789-byte record, identical in memory,
// in every database file and (bytes 0..357) in the generation-2 device image.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

static_assert(std::endian::native == std::endian::little, "cards are stored little-endian byte for byte");

#pragma pack(push, 1)
struct SettingsEntry_v20 {
    // Device settings, laid out as the generation-2 device image carries them.
    std::uint8_t GateIP1[4];
    std::uint8_t GateIP2[4];
    std::uint8_t Mac[6];
    std::uint8_t Mask[4];
    std::uint8_t IPLoc[4];
    std::uint8_t PortLoc[2];  // big-endian
    std::uint8_t IPRem1[4];
    std::uint8_t IPRem2[4];
    std::uint8_t PortRem1[2];  // big-endian
    std::uint8_t PortRem2[2];  // big-endian
    char PPPLogin[32];
    char PPPPass[32];
    char Pin1[5];
    char Pin2[5];
    char Ip1Gsm[16];
    char Ip2Gsm[16];
    char Port1Gsm[6];
    char Port2Gsm[6];
    char APN1[25];
    char APN2[25];
    char LoginGsm1[20];
    char LoginGsm2[20];
    char PassGsm1[20];
    char PassGsm2[20];
    std::uint8_t RCControl;
    std::uint32_t KodUoo;
    std::uint8_t Cord[6];
    std::uint8_t Flags;
    std::uint8_t Relay[2];
    std::uint8_t ZumProf;
    std::uint16_t BalCritical;
    char BalCodeSim1[12];
    char BalCodeSim2[12];
    char BalPhoneSim1[12];
    char BalPhoneSim2[12];
    std::uint16_t TimeEth;
    std::uint16_t TimeGsm;
    std::uint8_t TimePass;
    std::uint8_t ImageTail[4];
    // Bookkeeping that stays in the database and never goes to the device.
    char NCard[11];
    char Object[100];
    char Address[100];
    char Remark[40];
    char PUK1[20];
    char Number1[15];
    char SIM1_ID[25];
    double EditDate;
    double ProgDate;
    std::uint16_t ProgID;
    std::uint16_t PrevProgID;
    std::uint8_t UseSim;
    char PUK2[20];
    char Number2[15];
    char SIM2_ID[25];
    std::uint8_t Version;
    std::uint8_t Reserved1[2];
    std::uint8_t BalEnable;
    std::uint8_t Reserved2[35];
};
#pragma pack(pop)

inline constexpr std::size_t kCardSize = 789;
inline constexpr std::size_t kSettingsSize = 358;        // bytes 0..357: the gen-2 image layout
inline constexpr std::size_t kDeviceSettingsSize = 354;  // bytes 0..353: settings up to TimePass
inline constexpr int kCardSlots = 9000;

static_assert(sizeof(SettingsEntry_v20) == kCardSize);
static_assert(offsetof(SettingsEntry_v20, GateIP2) == 4);
static_assert(offsetof(SettingsEntry_v20, Mac) == 8);
static_assert(offsetof(SettingsEntry_v20, Mask) == 14);
static_assert(offsetof(SettingsEntry_v20, IPLoc) == 18);
static_assert(offsetof(SettingsEntry_v20, PortLoc) == 22);
static_assert(offsetof(SettingsEntry_v20, IPRem1) == 24);
static_assert(offsetof(SettingsEntry_v20, IPRem2) == 28);
static_assert(offsetof(SettingsEntry_v20, PortRem1) == 32);
static_assert(offsetof(SettingsEntry_v20, PortRem2) == 34);
static_assert(offsetof(SettingsEntry_v20, PPPLogin) == 36);
static_assert(offsetof(SettingsEntry_v20, PPPPass) == 68);
static_assert(offsetof(SettingsEntry_v20, Pin1) == 100);
static_assert(offsetof(SettingsEntry_v20, Pin2) == 105);
static_assert(offsetof(SettingsEntry_v20, Ip1Gsm) == 110);
static_assert(offsetof(SettingsEntry_v20, Ip2Gsm) == 126);
static_assert(offsetof(SettingsEntry_v20, Port1Gsm) == 142);
static_assert(offsetof(SettingsEntry_v20, Port2Gsm) == 148);
static_assert(offsetof(SettingsEntry_v20, APN1) == 154);
static_assert(offsetof(SettingsEntry_v20, APN2) == 179);
static_assert(offsetof(SettingsEntry_v20, LoginGsm1) == 204);
static_assert(offsetof(SettingsEntry_v20, LoginGsm2) == 224);
static_assert(offsetof(SettingsEntry_v20, PassGsm1) == 244);
static_assert(offsetof(SettingsEntry_v20, PassGsm2) == 264);
static_assert(offsetof(SettingsEntry_v20, RCControl) == 284);
static_assert(offsetof(SettingsEntry_v20, KodUoo) == 285);
static_assert(offsetof(SettingsEntry_v20, Cord) == 289);
static_assert(offsetof(SettingsEntry_v20, Flags) == 295);
static_assert(offsetof(SettingsEntry_v20, Relay) == 296);
static_assert(offsetof(SettingsEntry_v20, ZumProf) == 298);
static_assert(offsetof(SettingsEntry_v20, BalCritical) == 299);
static_assert(offsetof(SettingsEntry_v20, BalCodeSim1) == 301);
static_assert(offsetof(SettingsEntry_v20, BalCodeSim2) == 313);
static_assert(offsetof(SettingsEntry_v20, BalPhoneSim1) == 325);
static_assert(offsetof(SettingsEntry_v20, BalPhoneSim2) == 337);
static_assert(offsetof(SettingsEntry_v20, TimeEth) == 349);
static_assert(offsetof(SettingsEntry_v20, TimeGsm) == 351);
static_assert(offsetof(SettingsEntry_v20, TimePass) == 353);
static_assert(offsetof(SettingsEntry_v20, ImageTail) == 354);
static_assert(offsetof(SettingsEntry_v20, NCard) == 358);
static_assert(offsetof(SettingsEntry_v20, Object) == 369);
static_assert(offsetof(SettingsEntry_v20, Address) == 469);
static_assert(offsetof(SettingsEntry_v20, Remark) == 569);
static_assert(offsetof(SettingsEntry_v20, PUK1) == 609);
static_assert(offsetof(SettingsEntry_v20, Number1) == 629);
static_assert(offsetof(SettingsEntry_v20, SIM1_ID) == 644);
static_assert(offsetof(SettingsEntry_v20, EditDate) == 669);
static_assert(offsetof(SettingsEntry_v20, ProgDate) == 677);
static_assert(offsetof(SettingsEntry_v20, ProgID) == 685);
static_assert(offsetof(SettingsEntry_v20, PrevProgID) == 687);
static_assert(offsetof(SettingsEntry_v20, UseSim) == 689);
static_assert(offsetof(SettingsEntry_v20, PUK2) == 690);
static_assert(offsetof(SettingsEntry_v20, Number2) == 710);
static_assert(offsetof(SettingsEntry_v20, SIM2_ID) == 725);
static_assert(offsetof(SettingsEntry_v20, Version) == 750);
static_assert(offsetof(SettingsEntry_v20, Reserved1) == 751);
static_assert(offsetof(SettingsEntry_v20, BalEnable) == 753);
static_assert(offsetof(SettingsEntry_v20, Reserved2) == 754);

// Option bits of Flags.
inline constexpr std::uint8_t kFlagIndicatorOff = 1;
inline constexpr std::uint8_t kFlagBatteryControlOff = 2;
inline constexpr std::uint8_t kFlagEthPriority = 8;
inline constexpr std::uint8_t kFlagGsmPriority = 16;

// A zero card: every byte 0 (EditDate and ProgDate 0.0, so the slot is empty).
SettingsEntry_v20 EmptyCard();

// A slot holds a card when its EditDate is 0.001 or more; NaN counts as empty.
bool IsSlotInUse(const SettingsEntry_v20& card);

// The template card derived from a saved card: device settings (bytes 0..353)
// without the code, PINs and MAC; everything else zero.
SettingsEntry_v20 MakeTemplateCard(const SettingsEntry_v20& card);

// Ports are the only big-endian numbers of the record.
std::uint16_t GetPort(const std::uint8_t (&port)[2]);
void SetPort(std::uint8_t (&port)[2], std::uint16_t value);

// A programming ID as operators read it off the device and the window: four
// upper-case hex digits.
std::string ProgIdText(std::uint16_t id);

// Text fields: Windows-1251 bytes up to the first NUL, or the whole field when
// it holds none.
template <std::size_t N>
std::string_view CardText(const char (&field)[N]) {
    std::size_t len = 0;
    while (len < N && field[len] != '\0') ++len;
    return {field, len};
}

// Stores at most N-1 bytes and zero-fills the rest, so the field always holds a NUL.
template <std::size_t N>
void SetCardText(char (&field)[N], std::string_view text) {
    std::size_t len = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < N; ++i) field[i] = i < len ? text[i] : '\0';
}

using CardTable = std::array<SettingsEntry_v20, kCardSlots>;

// The cards in memory: the card table and the template card beside it.
struct CardTables {
    CardTable cards{};
    SettingsEntry_v20 templ{};
};
