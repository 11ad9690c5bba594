/*
 * Builds the card a save would store by starting from EmptyCard and copying over only what the
 * form can carry, so whatever is not copied keeps its empty value. Texts, addresses and numbers go
 * by kind through field pointers looked up once; the MAC, code, lists, flags and ticks follow one
 * by one. The rules mirror those of FillCardFormValues and have to change together with them.
 */
#include "db/form/saved_card.h"

#include <cstring>
#include <utility>
#include <vector>

#include "db/card/field_limits.h"
#include "db/form/form_controls.h"
#include "db/form/gsm_address.h"

namespace {

// Items count from 0, so with 5 items 4 is kept and 5 becomes 255.
std::uint8_t ListItem(std::uint8_t value, int items) { return value < items ? value : 0xFF; }

// The fields of each kind of box, looked up once: commands store thousands of cards in a row.
struct SavedFields {
    std::vector<const CardField*> texts, gsmAddresses, octets;
    std::vector<std::pair<const CardField*, std::uint32_t>> numbers;  // with the number shown for zero

    SavedFields() {
        for (const TextControl& t : kTextControls) texts.push_back(FindCardField(t.field));
        for (const QuadControl& q : kGsmAddressControls) gsmAddresses.push_back(FindCardField(q.field));
        for (const QuadControl& q : kOctetControls) octets.push_back(FindCardField(q.field));
        for (const NumberControl& n : kNumberControls) numbers.emplace_back(FindCardField(n.field), n.shownForZero);
    }
};

}  // namespace

SettingsEntry_v20 CardAsSaved(const SettingsEntry_v20& card) {
    SettingsEntry_v20 saved = EmptyCard();
    saved.EditDate = card.EditDate;
    saved.ProgDate = card.ProgDate;
    saved.ProgID = card.ProgID;
    saved.PrevProgID = card.PrevProgID;

    static const SavedFields fields;
    for (const CardField* field : fields.texts) SetFieldText(saved, *field, FieldText(card, *field));
    // Has to come after the text loop, which has just copied both phones.
    if (card.BalEnable == 0) {
        SetCardText(saved.BalPhoneSim1, "");
        SetCardText(saved.BalPhoneSim2, "");
    }
    for (const CardField* field : fields.gsmAddresses) {
        const std::array<std::string, 4> boxes = SplitGsmAddressText(FieldText(card, *field));
        SetFieldText(saved, *field, boxes[0] + '.' + boxes[1] + '.' + boxes[2] + '.' + boxes[3]);
    }
    for (const CardField* field : fields.octets)
        std::memcpy(reinterpret_cast<std::uint8_t*>(&saved) + field->offset, FieldBytes(card, *field).data(), 4);
    for (const auto& [field, shownForZero] : fields.numbers) {
        const std::uint32_t value = FieldNumber(card, *field);
        // Ports and TimePass have 0 as their shown number, so their zero is stored unchanged.
        SetFieldNumber(saved, *field, value == 0 ? shownForZero : value);
    }
    // Byte 0 is left as EmptyCard set it; only the other five come from the card.
    std::memcpy(saved.Mac + 1, card.Mac + 1, 5);
    saved.KodUoo = card.KodUoo;
    for (int i = 0; i < 6; ++i) saved.Cord[i] = ListItem(card.Cord[i], i == 0 ? kLoop1Items : kLoopItems);
    saved.Flags = card.Flags & kFormFlags;
    for (int i = 0; i < 2; ++i) saved.Relay[i] = ListItem(card.Relay[i], kRelayItems);
    saved.ZumProf = ListItem(card.ZumProf, kZumItems);
    const bool sim1 = card.UseSim == 1 || card.UseSim == 3;
    const bool sim2 = card.UseSim == 2 || card.UseSim == 3;
    // Values above 3 count as no SIM: 3 stays 3, but 4 becomes 0.
    saved.UseSim = static_cast<std::uint8_t>((sim1 ? 1 : 0) | (sim2 ? 2 : 0));
    saved.BalEnable = card.BalEnable != 0 ? 1 : 0;
    saved.Version = card.Version == 1 ? 1 : 2;
    return saved;
}
