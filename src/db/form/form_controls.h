// Which boxes of the card form show which card fields, and how: the one
// mapping that the main window's display and save, the read-back window and
// the window-free form values share. Fields by their record name (see
// card_fields.h), boxes by the window's object names.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "db/card/card_fields.h"

// A text field in one edit box.
struct TextControl {
    std::string_view field;
    const char* box;
};

// Four boxes, named prefix + 1 … 4: address octets, or a GSM address split at its dots.
struct QuadControl {
    std::string_view field;
    const char* prefix;
};

// A number in decimal: zero is shown as `shownForZero`; a box without a
// number saves as `fallback`.
struct NumberControl {
    std::string_view field;
    const char* box;
    std::uint32_t shownForZero;
    std::int32_t fallback;
};

// An option bit of Flags and its check box.
struct FlagControl {
    std::uint8_t bit;
    const char* box;
};

inline constexpr TextControl kTextControls[] = {
    {"NCard", "NCardEdit"},
    {"Object", "Edit1"},
    {"Address", "FIOEdit"},
    {"Remark", "RemarkEdit"},
    {"Pin1", "Pin1Edit"},
    {"Pin2", "Pin2Edit"},
    {"Port1Gsm", "Port1GsmEdit"},
    {"Port2Gsm", "Port2GsmEdit"},
    {"APN1", "APN1Edit"},
    {"APN2", "APN2Edit"},
    {"LoginGsm1", "LoginGsm1Edit"},
    {"LoginGsm2", "LoginGsm2Edit"},
    {"PassGsm1", "PassGsm1Edit"},
    {"PassGsm2", "PassGsm2Edit"},
    {"PUK1", "PUK1_Edit"},
    {"PUK2", "PUK2_Edit"},
    {"SIM1_ID", "SIM_ID1_Edit"},
    {"SIM2_ID", "SIM_ID2_Edit"},
    {"Number1", "Number1_Edit"},
    {"Number2", "Number2_Edit"},
    {"BalCodeSim1", "balCodeSim1"},
    {"BalCodeSim2", "balCodeSim2"},
    {"BalPhoneSim1", "balPhoneSim1"},
    {"BalPhoneSim2", "balPhoneSim2"},
};

inline constexpr QuadControl kOctetControls[] = {
    {"GateIP1", "GateIP1_"}, {"GateIP2", "GateIP2_"}, {"Mask", "Mask"},
    {"IPLoc", "IPLoc"},      {"IPRem1", "IPRem1_"},   {"IPRem2", "IPRem2_"},
};

inline constexpr QuadControl kGsmAddressControls[] = {{"Ip1Gsm", "Ip1GsmEdit_"}, {"Ip2Gsm", "Ip2GsmEdit_"}};

// Ports show as they are; the number controls of the settings follow.
inline constexpr NumberControl kNumberControls[] = {
    {"PortLoc", "PortLoc", 0, 6001},      {"PortRem1", "PortRem1", 0, 6001},      {"PortRem2", "PortRem2", 0, 6002},
    {"RCControl", "RCControl", 120, 120}, {"BalCritical", "balCritical", 10, 10}, {"TimeEth", "timeEthEdit", 60, 25},
    {"TimeGsm", "timeGsmEdit", 60, 25},   {"TimePass", "timePassEdit", 0, 60},
};

inline constexpr FlagControl kFlagControls[] = {
    {kFlagIndicatorOff, "IndicZU"},
    {kFlagBatteryControlOff, "BatteryControl"},
    {kFlagEthPriority, "UseEthPriority"},
    {kFlagGsmPriority, "UseGsmPriority"},
};

namespace form_controls_detail {
template <class Table>
constexpr bool NameFields(const Table& table, FieldKind kind) {
    for (const auto& entry : table) {
        const std::size_t i = CardFieldIndex(entry.field);
        if (i == kCardFields.size() || kCardFields[i].kind != kind) return false;
    }
    return true;
}
constexpr bool NameNumbers() {
    for (const NumberControl& n : kNumberControls) {
        const std::size_t i = CardFieldIndex(n.field);
        if (i == kCardFields.size()) return false;
        if (kCardFields[i].kind != FieldKind::Number && kCardFields[i].kind != FieldKind::Port) return false;
    }
    return true;
}
}  // namespace form_controls_detail

// A misspelt field, or one of another kind, stops the build instead of a display.
static_assert(form_controls_detail::NameFields(kTextControls, FieldKind::Text));
static_assert(form_controls_detail::NameFields(kOctetControls, FieldKind::Octets));
static_assert(form_controls_detail::NameFields(kGsmAddressControls, FieldKind::Text));
static_assert(form_controls_detail::NameNumbers());

// The boxes the balance check switches on and off.
inline constexpr std::string_view kBalanceFields[] = {"BalCritical", "BalCodeSim1", "BalCodeSim2", "BalPhoneSim1",
                                                      "BalPhoneSim2"};

// The hint of each box that carries one: the name the save tests' messages
// give it. Boxes left out have none.
struct BoxHint {
    std::string_view field;
    std::string_view hint;
};
inline constexpr BoxHint kBoxHints[] = {
    {"NCard", "Номер карточки"},
    {"KodUoo", "Код УО"},
    {"GateIP1", "Адрес 1 шлюза"},
    {"GateIP2", "Адрес 2 шлюза"},
    {"Mask", "Маска подсети"},
    {"IPLoc", "IP адрес УО"},
    {"PortLoc", "Порт УО"},
    {"IPRem1", "IP назначения 1"},
    {"PortRem1", "Порт назначения 1"},
    {"IPRem2", "IP назначения 2"},
    {"PortRem2", "Порт назначения 2"},
    {"Mac", "MAC адрес"},
    {"Pin1", "PIN1"},
    {"Port1Gsm", "Порт назначения 1 (GSM)"},
    {"Ip1Gsm", "IP назначения 1 (GSM)"},
    {"APN1", "Точка доступа 1"},
    {"Pin2", "PIN2"},
    {"Port2Gsm", "Порт назначения 2 (GSM)"},
    {"Ip2Gsm", "IP назначения 2 (GSM)"},
    {"APN2", "Точка доступа 2"},
    {"BalPhoneSim1", "Телефонный номер 1 для отправки SMS о балансе"},
    {"BalPhoneSim2", "Телефонный номер 2 для отправки SMS о балансе"},
};

// The hint of the boxes of `field`, or "" when they carry none.
constexpr std::string_view BoxHintOf(std::string_view field) {
    for (const BoxHint& h : kBoxHints)
        if (h.field == field) return h.hint;
    return {};
}

namespace form_controls_detail {
constexpr bool ListedFieldsExist() {
    for (std::string_view field : kBalanceFields)
        if (CardFieldIndex(field) == kCardFields.size()) return false;
    for (const BoxHint& h : kBoxHints)
        if (CardFieldIndex(h.field) == kCardFields.size()) return false;
    return true;
}
}  // namespace form_controls_detail
static_assert(form_controls_detail::ListedFieldsExist());

// Every field the tables give boxes to: texts, numbers, addresses, GSM addresses.
std::vector<std::string_view> BoxedFields();
