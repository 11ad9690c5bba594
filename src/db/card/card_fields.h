// The one list of the card's fields: where each lies in the record, how its
// bytes read, and the name the operator knows it by. Printers, comparisons and
// control tables walk this list instead of naming fields themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "db/card/card.h"

enum class FieldKind {
    Octets,    // four bytes of an IPv4 address, first number first
    Mac,       // six bytes
    Port,      // unsigned 16-bit, high byte first
    Text,      // Windows-1251 text up to its first NUL or the field's end
    Number,    // unsigned little-endian, 1, 2 or 4 bytes
    FlagBits,  // one byte of option bits
    Bytes,     // bytes that stand each for itself: loop types, outputs, reserved
    Date,      // day count; below 0.001 means never
};

struct CardField {
    std::string_view name;  // the record's own field name
    std::size_t offset;
    std::size_t size;
    FieldKind kind;
    std::string_view title;  // the operator's name for it, UTF-8
};

#define UOO9KT_CARD_FIELD(field, kind, title) \
    CardField { #field, offsetof(SettingsEntry_v20, field), sizeof(SettingsEntry_v20::field), kind, title }

// Record order; the settings block a device holds is the first kSettingsFieldCount.
inline constexpr std::array kCardFields = {
    UOO9KT_CARD_FIELD(GateIP1, FieldKind::Octets, "Адрес 1 шлюза"),
    UOO9KT_CARD_FIELD(GateIP2, FieldKind::Octets, "Адрес 2 шлюза"),
    UOO9KT_CARD_FIELD(Mac, FieldKind::Mac, "MAC адрес"),
    UOO9KT_CARD_FIELD(Mask, FieldKind::Octets, "Маска подсети"),
    UOO9KT_CARD_FIELD(IPLoc, FieldKind::Octets, "IP адрес УО"),
    UOO9KT_CARD_FIELD(PortLoc, FieldKind::Port, "Порт УО"),
    UOO9KT_CARD_FIELD(IPRem1, FieldKind::Octets, "IP назначения 1"),
    UOO9KT_CARD_FIELD(IPRem2, FieldKind::Octets, "IP назначения 2"),
    UOO9KT_CARD_FIELD(PortRem1, FieldKind::Port, "Порт назначения 1"),
    UOO9KT_CARD_FIELD(PortRem2, FieldKind::Port, "Порт назначения 2"),
    UOO9KT_CARD_FIELD(PPPLogin, FieldKind::Text, "Логин для PPPoE"),
    UOO9KT_CARD_FIELD(PPPPass, FieldKind::Text, "Пароль для PPPoE"),
    UOO9KT_CARD_FIELD(Pin1, FieldKind::Text, "PIN1"),
    UOO9KT_CARD_FIELD(Pin2, FieldKind::Text, "PIN2"),
    UOO9KT_CARD_FIELD(Ip1Gsm, FieldKind::Text, "IP назначения 1 (GSM)"),
    UOO9KT_CARD_FIELD(Ip2Gsm, FieldKind::Text, "IP назначения 2 (GSM)"),
    UOO9KT_CARD_FIELD(Port1Gsm, FieldKind::Text, "Порт назначения 1 (GSM)"),
    UOO9KT_CARD_FIELD(Port2Gsm, FieldKind::Text, "Порт назначения 2 (GSM)"),
    UOO9KT_CARD_FIELD(APN1, FieldKind::Text, "Точка доступа 1"),
    UOO9KT_CARD_FIELD(APN2, FieldKind::Text, "Точка доступа 2"),
    UOO9KT_CARD_FIELD(LoginGsm1, FieldKind::Text, "Логин 1"),
    UOO9KT_CARD_FIELD(LoginGsm2, FieldKind::Text, "Логин 2"),
    UOO9KT_CARD_FIELD(PassGsm1, FieldKind::Text, "Пароль 1"),
    UOO9KT_CARD_FIELD(PassGsm2, FieldKind::Text, "Пароль 2"),
    UOO9KT_CARD_FIELD(RCControl, FieldKind::Number, "Интервал регистрации на РК350 по резервному каналу (мин)"),
    UOO9KT_CARD_FIELD(KodUoo, FieldKind::Number, "Код УО"),
    UOO9KT_CARD_FIELD(Cord, FieldKind::Bytes, "Шлейфы"),
    UOO9KT_CARD_FIELD(Flags, FieldKind::FlagBits, "Режим работы"),
    UOO9KT_CARD_FIELD(Relay, FieldKind::Bytes, "Выходы УОО"),
    UOO9KT_CARD_FIELD(ZumProf, FieldKind::Number, "Профиль выхода OK"),
    UOO9KT_CARD_FIELD(BalCritical, FieldKind::Number, "Критический уровень баланса (руб)"),
    UOO9KT_CARD_FIELD(BalCodeSim1, FieldKind::Text, "Код запроса баланса для SIM1"),
    UOO9KT_CARD_FIELD(BalCodeSim2, FieldKind::Text, "Код запроса баланса для SIM2"),
    UOO9KT_CARD_FIELD(BalPhoneSim1, FieldKind::Text, "Телефонный номер 1 для отправки SMS о балансе"),
    UOO9KT_CARD_FIELD(BalPhoneSim2, FieldKind::Text, "Телефонный номер 2 для отправки SMS о балансе"),
    UOO9KT_CARD_FIELD(TimeEth, FieldKind::Number, "Возврат на 1й шлюз через (мин)"),
    UOO9KT_CARD_FIELD(TimeGsm, FieldKind::Number, "Возврат на 1ю SIM карту через (мин)"),
    UOO9KT_CARD_FIELD(TimePass, FieldKind::Number, "Время задержки на входной шлейф"),
    UOO9KT_CARD_FIELD(ImageTail, FieldKind::Bytes, "Случайные байты и CRC образа"),
    UOO9KT_CARD_FIELD(NCard, FieldKind::Text, "Имя карточки в базе ПЦН"),
    UOO9KT_CARD_FIELD(Object, FieldKind::Text, "Наименование объекта"),
    UOO9KT_CARD_FIELD(Address, FieldKind::Text, "Адрес"),
    UOO9KT_CARD_FIELD(Remark, FieldKind::Text, "Примечание"),
    UOO9KT_CARD_FIELD(PUK1, FieldKind::Text, "PUK-код SIM карты 1"),
    UOO9KT_CARD_FIELD(Number1, FieldKind::Text, "Номер телефона SIM карты 1"),
    UOO9KT_CARD_FIELD(SIM1_ID, FieldKind::Text, "ID SIM карты 1"),
    UOO9KT_CARD_FIELD(EditDate, FieldKind::Date, "Дата изменений"),
    UOO9KT_CARD_FIELD(ProgDate, FieldKind::Date, "Дата программирования"),
    UOO9KT_CARD_FIELD(ProgID, FieldKind::Number, "Результат программирования (ID)"),
    UOO9KT_CARD_FIELD(PrevProgID, FieldKind::Number, "Предыдущий результат программирования (ID)"),
    UOO9KT_CARD_FIELD(UseSim, FieldKind::Number, "SIM карты в работе"),
    UOO9KT_CARD_FIELD(PUK2, FieldKind::Text, "PUK-код SIM карты 2"),
    UOO9KT_CARD_FIELD(Number2, FieldKind::Text, "Номер телефона SIM карты 2"),
    UOO9KT_CARD_FIELD(SIM2_ID, FieldKind::Text, "ID SIM карты 2"),
    UOO9KT_CARD_FIELD(Version, FieldKind::Number, "ВЕРСИЯ УО"),
    UOO9KT_CARD_FIELD(Reserved1, FieldKind::Bytes, "Резерв 1"),
    UOO9KT_CARD_FIELD(BalEnable, FieldKind::Number, "Включить проверку баланса SIM карт"),
    UOO9KT_CARD_FIELD(Reserved2, FieldKind::Bytes, "Резерв 2"),
};

#undef UOO9KT_CARD_FIELD

namespace card_fields_detail {
constexpr bool TileTheRecord() {
    std::size_t next = 0;
    for (const CardField& f : kCardFields) {
        if (f.offset != next) return false;
        next += f.size;
    }
    return next == kCardSize;
}
constexpr std::size_t CountBelow(std::size_t end) {
    std::size_t n = 0;
    for (const CardField& f : kCardFields) n += f.offset + f.size <= end ? 1 : 0;
    return n;
}
}  // namespace card_fields_detail

// A field left out or listed twice would shift every offset after it.
static_assert(card_fields_detail::TileTheRecord(), "the field table must cover the record exactly, in order");

inline constexpr std::size_t kSettingsFieldCount = card_fields_detail::CountBelow(kSettingsSize);

// The fields of the settings block (bytes 0..357) or of the whole record.
std::span<const CardField> SettingsFields();
std::span<const CardField> AllCardFields();

// The index of the field of that name in kCardFields, or kCardFields.size().
// Build-time checks use the index: GCC's null-pointer sanitizer makes a
// pointer comparison unusable in a constant expression.
constexpr std::size_t CardFieldIndex(std::string_view name) {
    for (std::size_t i = 0; i < kCardFields.size(); ++i) {
        if (kCardFields[i].name == name) return i;
    }
    return kCardFields.size();
}

// The field of that name, or nullptr.
constexpr const CardField* FindCardField(std::string_view name) {
    const std::size_t i = CardFieldIndex(name);
    return i < kCardFields.size() ? &kCardFields[i] : nullptr;
}

// Number, FlagBits and Port fields as the number they hold.
std::uint32_t FieldNumber(const SettingsEntry_v20& card, const CardField& field);
// Text fields up to their first NUL.
std::string_view FieldText(const SettingsEntry_v20& card, const CardField& field);
// The field's bytes as they lie in the record.
std::span<const std::uint8_t> FieldBytes(const SettingsEntry_v20& card, const CardField& field);
double FieldDate(const SettingsEntry_v20& card, const CardField& field);

// Stores a number into a Number, FlagBits or Port field, cut to its width.
void SetFieldNumber(SettingsEntry_v20& card, const CardField& field, std::uint32_t value);
// Stores at most size-1 bytes of a Text field and zero-fills the rest.
void SetFieldText(SettingsEntry_v20& card, const CardField& field, std::string_view text);
// Stores bytes as they lie in the record, the rest of the field zeroed; bytes
// beyond the field are not stored.
void SetFieldBytes(SettingsEntry_v20& card, const CardField& field, std::string_view bytes);

// The device settings (bytes 0..353) in which two blocks differ, in record
// order. Texts count up to their NUL; the image tail, drawn afresh for every
// image, never counts.
std::vector<const CardField*> CompareSettings(const SettingsEntry_v20& a, const SettingsEntry_v20& b);

// The programming IDs (ProgID, PrevProgID): a person reads them as four
// hexadecimal digits (ProgIdText), as `program` prints them; JSON keeps numbers.
constexpr bool IsProgIdField(std::string_view name) { return name == "ProgID" || name == "PrevProgID"; }

// PINs, PUKs and passwords: views and printouts show them as kSecretMask
// unless the operator asks for them.
inline constexpr std::array<std::string_view, 7> kSecretFields = {"PPPPass",  "Pin1", "Pin2", "PassGsm1",
                                                                  "PassGsm2", "PUK1", "PUK2"};
inline constexpr std::string_view kSecretMask = "••••";
bool IsSecretField(const CardField& field);

// The fields of each SIM card, which its "in use" box switches on and off.
inline constexpr std::array<std::string_view, 6> kSimFields[2] = {
    {"Pin1", "Ip1Gsm", "Port1Gsm", "APN1", "LoginGsm1", "PassGsm1"},
    {"Pin2", "Ip2Gsm", "Port2Gsm", "APN2", "LoginGsm2", "PassGsm2"},
};

namespace card_fields_detail {
constexpr bool SimFieldsExist() {
    for (const auto& sim : kSimFields)
        for (std::string_view name : sim)
            if (CardFieldIndex(name) == kCardFields.size()) return false;
    return true;
}
}  // namespace card_fields_detail
static_assert(card_fields_detail::SimFieldsExist());

namespace card_fields_detail {
constexpr bool SecretFieldsAreTexts() {
    for (std::string_view name : kSecretFields) {
        const std::size_t i = CardFieldIndex(name);
        if (i == kCardFields.size() || kCardFields[i].kind != FieldKind::Text) return false;
    }
    return true;
}
}  // namespace card_fields_detail
static_assert(card_fields_detail::SecretFieldsAreTexts());
