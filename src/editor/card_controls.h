// Which controls show which card fields: the one mapping that the main
// window's display and save and the read-back window share. Fields by their
// record name (see db/card_fields.h), controls by their object name.
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

#include "db/card_fields.h"

class QWidget;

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

namespace card_controls_detail {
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
}  // namespace card_controls_detail

// A misspelt field, or one of another kind, stops the build instead of a display.
static_assert(card_controls_detail::NameFields(kTextControls, FieldKind::Text));
static_assert(card_controls_detail::NameFields(kOctetControls, FieldKind::Octets));
static_assert(card_controls_detail::NameFields(kGsmAddressControls, FieldKind::Text));
static_assert(card_controls_detail::NameNumbers());

// The table entry's field; the tables name only fields that exist (checked above).
const CardField& ControlField(std::string_view field);

// A field's value as its control shows it, and back.
QString FieldShownText(const SettingsEntry_v20& card, std::string_view field);
void SetFieldFromText(SettingsEntry_v20& card, std::string_view field, const QString& text);
QString NumberShown(const SettingsEntry_v20& card, const NumberControl& control);
void SetNumberFromText(SettingsEntry_v20& card, const NumberControl& control, const QString& text);

// The edit box `name` (with `index` appended when it is not 0) below `root`.
class QLineEdit;
QLineEdit* FindBox(const QWidget* root, const char* name, int index = 0);

// The boxes below `root` that show `field`, in order: four for an address,
// one for a text or a number, none for a field these tables leave out.
std::vector<QLineEdit*> FieldBoxes(const QWidget* root, std::string_view field);
// Every field the tables give boxes to.
std::vector<std::string_view> BoxedFields();
