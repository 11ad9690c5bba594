/*
 * Checks one field of a card against what the form's controls can hold, choosing the rule by the
 * field's name. The result is a message for the operator, or nothing when the value fits. A name
 * without a branch here also gives nothing, so a name added to kLimitedFields passes silently
 * until it gets its own rule. For fields with several elements the first bad one ends the check.
 */
#include "db/card/field_limits.h"

#include <algorithm>

#include "db/card/card_fields.h"
#include "db/card/cp1251.h"

namespace {

std::string Range(int last) { return "0–" + std::to_string(last); }

}  // namespace

std::optional<std::string> OutsideFormLimits(const SettingsEntry_v20& card, const CardField& field) {
    const std::string_view name = field.name;
    if (name == "Cord") {
        for (int i = 0; i < 6; ++i) {
            // Values are list indexes from 0: with 6 items loop 1 ends at 5, the others with 7
            // items at 6.
            const int last = i == 0 ? kLoop1Items - 1 : kLoopItems - 1;
            if (card.Cord[i] > last)
                return "у шлейфа " + std::to_string(i + 1) + " нет значения " + std::to_string(card.Cord[i]) +
                       " (допустимо " + Range(last) + ")";
        }
    } else if (name == "Relay") {
        for (int i = 0; i < 2; ++i)
            if (card.Relay[i] >= kRelayItems)
                return "у выхода " + std::to_string(i + 1) + " нет профиля " + std::to_string(card.Relay[i]) +
                       " (допустимо " + Range(kRelayItems - 1) + ")";
    } else if (name == "ZumProf") {
        if (card.ZumProf >= kZumItems) return "допустимо 0 или 1, а не " + std::to_string(card.ZumProf);
    } else if (name == "Version") {
        if (card.Version != 1 && card.Version != 2)
            return "допустимо 1 (43.28 - 43.32) или 2 (43.33 и выше), а не " + std::to_string(card.Version);
    } else if (name == "UseSim") {
        if (card.UseSim > 3) return "допустимо 0–3, а не " + std::to_string(card.UseSim);
    } else if (name == "BalEnable") {
        if (card.BalEnable > 1) return "допустимо 0 или 1, а не " + std::to_string(card.BalEnable);
    } else if (name == "Flags") {
        // The mask leaves the bits outside kFormFlags; a single one refuses the value.
        if ((card.Flags & ~kFormFlags) != 0) return "допустимы биты 1, 2, 8 и 16, а не " + std::to_string(card.Flags);
    } else if (name == "Ip1Gsm" || name == "Ip2Gsm") {
        const std::string_view text = FieldText(card, field);
        // An empty address passes. Otherwise only the dots are counted, not what stands between
        // them. The card's bytes are converted because the message is UTF-8.
        if (!text.empty() && std::count(text.begin(), text.end(), '.') != 3)
            return "ожидается адрес из четырёх частей через точку, например 91.100.10.20, а не «" + Cp1251ToUtf8(text) +
                   "»";
    } else if (name == "PPPLogin" || name == "PPPPass") {
        if (!FieldText(card, field).empty())
            return "в окне нет поля для него: сохранённая в окне карточка хранит его пустым";
    } else if (name == "Mac") {
        if (card.Mac[0] != 0) return "MAC-адрес устройства всегда начинается с 00";
    }
    return std::nullopt;
}
