/*
 * Compares the code a device holds with the card about to be written and, when they differ, looks
 * for the code's owner among the cards in use. DeviceCodeOf takes that code from a settings block,
 * and ForeignDeviceText words the mismatch for the operator.
 */
#include "device/line/identity_check.h"

#include <cstddef>
#include <cstring>

#include "db/card/card_lookup.h"
#include "db/card/cp1251.h"
#include "db/card/text_escape.h"

DeviceIdentity CheckDeviceIdentity(std::uint32_t deviceCode, const SettingsEntry_v20& card, const CardTable& cards) {
    DeviceIdentity identity;
    identity.deviceCode = deviceCode;
    // Tested before the lookup, so the card's own code is never reported as Foreign; `owner` stays
    // null here.
    if (deviceCode == card.KodUoo) {
        identity.verdict = DeviceVerdict::Same;
        return identity;
    }
    identity.owner = FindCardInUse(cards, deviceCode);
    identity.verdict = identity.owner != nullptr ? DeviceVerdict::Foreign : DeviceVerdict::Unknown;
    return identity;
}

std::uint32_t DeviceCodeOf(const std::uint8_t* settingsBlock) {
    std::uint32_t code = 0;
    // Copying bytes puts no alignment demand on the block, which must reach at least to the end of
    // KodUoo.
    std::memcpy(&code, settingsBlock + offsetof(SettingsEntry_v20, KodUoo), sizeof code);
    return code;
}

std::string ForeignDeviceText(const DeviceIdentity& identity, const SettingsEntry_v20& card) {
    std::string owner;
    if (identity.owner != nullptr) {
        std::string_view name = CardText(identity.owner->Object);
        if (name.empty()) name = CardText(identity.owner->NCard);
        if (!name.empty()) owner = " (карточка «" + EscapeControls(Cp1251ToUtf8(name)) + "»)";
    }
    return "В приборе записан код " + std::to_string(identity.deviceCode) + owner + ", а записывается карточка " +
           std::to_string(std::uint32_t{card.KodUoo});
}
