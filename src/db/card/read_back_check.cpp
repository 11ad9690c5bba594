#include "db/card/read_back_check.h"

#include <cstring>

#include "db/card/image_settings.h"

ReadBackCheck CheckReadBack(const std::uint8_t* block, int generation, const SettingsEntry_v20& card) {
    ReadBackCheck check;
    check.device = EmptyCard();
    std::memcpy(&check.device, block, kSettingsSize);
    check.deviceGeneration = generation;
    check.cardGeneration = card.Version;
    // Compared in the device's own layout; a card for the other generation
    // differs in that one more point.
    check.expected = SettingsInImage(card, generation == 1 ? 1 : 2);
    // Every device's MAC address starts with a zero byte, whatever it sends.
    check.device.Mac[0] = 0;
    check.expected.Mac[0] = 0;
    check.fields = CompareSettings(check.device, check.expected);
    return check;
}

ReadBackCheck CheckSinceProgrammed(const SettingsEntry_v20& programmed, const SettingsEntry_v20& card) {
    const int generation = programmed.Version == 1 ? 1 : 2;
    const SettingsEntry_v20 held = SettingsInImage(programmed, generation);
    return CheckReadBack(reinterpret_cast<const std::uint8_t*>(&held), generation, card);
}

std::vector<std::string> ReadBackCheck::FieldNames() const {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(Count()));
    for (const CardField* field : fields) names.emplace_back(field->name);
    if (GenerationDiffers()) names.emplace_back("Version");
    return names;
}
