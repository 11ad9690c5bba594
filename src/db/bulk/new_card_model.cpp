/*
 * Prepares the card that new cards start from and tells which settings it lacks. TemplateModel
 * copies the whole template card and clears a few fields, while ModelOfCard goes the other way: it
 * takes the reduced copy from MakeTemplateCard and adds back what a model keeps.
 */
#include "db/bulk/new_card_model.h"

#include <algorithm>

#include "db/card/card_fields.h"

NewCardModel TemplateModel(const SettingsEntry_v20& templ) {
    NewCardModel model{templ, true};
    model.card.Version = 2;
    model.card.Flags = 0;
    SetCardText(model.card.Pin1, "");
    SetCardText(model.card.Pin2, "");
    SetCardText(model.card.BalPhoneSim1, "");
    SetCardText(model.card.BalPhoneSim2, "");
    return model;
}

NewCardModel ModelOfCard(const SettingsEntry_v20& card) {
    NewCardModel model{MakeTemplateCard(card), false};
    // These three lie beyond byte 353, where MakeTemplateCard leaves zeros, so they are copied by
    // hand.
    model.card.UseSim = card.UseSim;
    model.card.BalEnable = card.BalEnable;
    model.card.Version = card.Version;
    return model;
}

std::span<const std::string_view> GapFields(TemplateGap gap) {
    switch (gap) {
        case TemplateGap::Network: return kNetworkFields;
        case TemplateGap::Sim1: return kSimSettingFields[0];
        case TemplateGap::Sim2: return kSimSettingFields[1];
    }
    return {};
}

bool Lacks(const SettingsEntry_v20& card, TemplateGap gap) {
    const std::span<const std::string_view> fields = GapFields(gap);
    return std::all_of(fields.begin(), fields.end(), [&card](std::string_view name) {
        // Dereferenced without a check: each name in the gap lists must exist in the field table.
        const CardField& field = *FindCardField(name);
        if (field.kind == FieldKind::Text) return FieldText(card, field).empty();
        const std::span<const std::uint8_t> bytes = FieldBytes(card, field);
        // One non-zero byte is enough for the gap to count as filled.
        return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
    });
}
