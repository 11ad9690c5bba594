/*
 * Turns a stored card into the boxes, list indexes and ticks of CardFormValues, then runs
 * CardFormProblems over them. The control tables are folded once into a static layout, and each
 * fill walks that layout in name order while FillBoxes writes the boxes by the field's kind. A
 * form filled before keeps its map entries and strings, which is how CardSaveCheck reuses one form
 * for many cards. Over-long texts travel beside the card in FullTexts: they replace the stored
 * text in the boxes and are also reported ahead of the form's own tests.
 */
#include "db/form/card_form_values.h"

#include <algorithm>
#include <vector>

#include "db/card/card_fields.h"
#include "db/card/cp1251.h"
#include "db/card/field_limits.h"
#include "db/form/form_controls.h"
#include "db/form/gsm_address.h"

namespace {

// What switches a box on and off in the window.
enum class Switch { Always, Sim1, Sim2, Balance, EthPriority, GsmPriority, EntranceLoop };

// A field found in none of the lists falls through to Always, so a new box governed by a tick has
// to be added here, or it counts as switched on for every card.
Switch SwitchOf(std::string_view field) {
    for (std::string_view f : kSimFields[0])
        if (f == field) return Switch::Sim1;
    for (std::string_view f : kSimFields[1])
        if (f == field) return Switch::Sim2;
    for (std::string_view f : kBalanceFields)
        if (f == field) return Switch::Balance;
    if (field == "TimeEth") return Switch::EthPriority;
    if (field == "TimeGsm") return Switch::GsmPriority;
    if (field == "TimePass") return Switch::EntranceLoop;
    return Switch::Always;
}

// UseSim switches boxes on only for 1 to 3: with 3 both SIMs are on, with 0 or 5 neither is.
bool IsOn(Switch by, const SettingsEntry_v20& card) {
    switch (by) {
        case Switch::Sim1: return card.UseSim == 1 || card.UseSim == 3;
        case Switch::Sim2: return card.UseSim == 2 || card.UseSim == 3;
        case Switch::Balance: return card.BalEnable != 0;
        case Switch::EthPriority: return (card.Flags & kFlagEthPriority) != 0;
        case Switch::GsmPriority: return (card.Flags & kFlagGsmPriority) != 0;
        case Switch::EntranceLoop: return card.Cord[0] == kEntranceLoopItem;
        case Switch::Always: break;
    }
    return true;
}

enum class ValueKind { Text, Octets, GsmAddress, Number, Mac, Code };

// One field of the form, worked out once from the control tables.
struct BoxedField {
    std::string_view name;
    const CardField* field;
    ValueKind kind;
    std::string_view hint;
    Switch by;
    // 0 means that a zero is shown as it is.
    std::uint32_t shownForZero = 0;
    bool clearedWithoutBalance = false;  // the balance phones show empty while the check is off
};

// Built on the first call and not changed afterwards, which lets LayoutByName keep pointers into
// the vector.
const std::vector<BoxedField>& FormLayout() {
    static const std::vector<BoxedField> layout = [] {
        std::vector<BoxedField> fields;
        auto add = [&fields](std::string_view name, ValueKind kind, std::uint32_t shownForZero = 0) {
            fields.push_back({name, FindCardField(name), kind, BoxHintOf(name), SwitchOf(name), shownForZero,
                              name == "BalPhoneSim1" || name == "BalPhoneSim2"});
        };
        for (const TextControl& t : kTextControls) add(t.field, ValueKind::Text);
        for (const QuadControl& q : kOctetControls) add(q.field, ValueKind::Octets);
        for (const QuadControl& q : kGsmAddressControls) add(q.field, ValueKind::GsmAddress);
        for (const NumberControl& n : kNumberControls) add(n.field, ValueKind::Number, n.shownForZero);
        // These two stand in no control table because each has its own way of being shown, so they
        // are added by hand.
        add("Mac", ValueKind::Mac);
        add("KodUoo", ValueKind::Code);
        return fields;
    }();
    return layout;
}

// Two upper-case digits, high half first: 10 gives "0A".
std::string Hex2(unsigned value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// The layout in the order of the form's field names: a form filled before
// holds exactly these names, so a refill walks it alongside without a lookup.
const std::vector<const BoxedField*>& LayoutByName() {
    static const std::vector<const BoxedField*> byName = [] {
        std::vector<const BoxedField*> fields;
        for (const BoxedField& b : FormLayout()) fields.push_back(&b);
        // The order has to match the std::less<> order of the form's map. With another one
        // HoldsTheLayout would not recognise a filled form, and each refill would go through the
        // lookups.
        std::sort(fields.begin(), fields.end(),
                  [](const BoxedField* a, const BoxedField* b) { return a->name < b->name; });
        return fields;
    }();
    return byName;
}

// The text a field's box shows: the whole given text where the field could not hold it.
void ShownText(const SettingsEntry_v20& card, const BoxedField& b, const FullTexts& fullTexts, std::string& text) {
    // Both sources hold Windows-1251 bytes, so one conversion to UTF-8 serves either.
    const auto it = fullTexts.empty() ? fullTexts.end() : fullTexts.find(b.name);
    Cp1251ToUtf8(it != fullTexts.end() ? std::string_view(it->second) : FieldText(card, *b.field), text);
}

// A field's size includes the closing NUL: a field of 16 bytes is reported as holding 15
// characters. The length is counted in Windows-1251 bytes, one per character, so it must be taken
// before any conversion to UTF-8.
std::string TooLongText(const CardField& field, std::size_t length) {
    return "слишком длинный текст в поле «" + std::string(field.title) + "» (" + std::string(field.name) +
           "): символов " + std::to_string(length) + ", а помещается не больше " + std::to_string(field.size - 1);
}

}  // namespace

CardFormValues CardFormValuesOf(const SettingsEntry_v20& card, const FullTexts& fullTexts) {
    CardFormValues f;
    FillCardFormValues(f, card, fullTexts);
    return f;
}

namespace {

void FillBoxes(std::vector<FormBox>& boxes, const BoxedField& b, const SettingsEntry_v20& card,
               const FullTexts& fullTexts) {
    const bool quad = b.kind == ValueKind::Octets || b.kind == ValueKind::GsmAddress;
    // Resizing to the same count keeps the strings already there, so a refill can write into their
    // buffers.
    boxes.resize(quad ? 4 : b.kind == ValueKind::Mac ? 6 : 1);
    const bool on = IsOn(b.by, card);
    for (FormBox& box : boxes) {
        if (box.name != b.hint) box.name.assign(b.hint);
        box.on = on;
    }
    switch (b.kind) {
        case ValueKind::Text:
            // The balance check wins over a given full text: while it is off the phone box is
            // empty, yet SaveProblems still reports the phone as too long.
            if (b.clearedWithoutBalance && card.BalEnable == 0)
                boxes[0].text.clear();
            else
                ShownText(card, b, fullTexts, boxes[0].text);
            break;
        case ValueKind::Octets: {
            const std::span<const std::uint8_t> bytes = FieldBytes(card, *b.field);
            for (std::size_t i = 0; i < 4; ++i) boxes[i].text = std::to_string(bytes[i]);
            break;
        }
        case ValueKind::GsmAddress: {
            std::string text;
            ShownText(card, b, fullTexts, text);
            std::array<std::string, 4> parts = SplitGsmAddressText(text);
            for (std::size_t i = 0; i < 4; ++i) boxes[i].text = std::move(parts[i]);
            break;
        }
        case ValueKind::Number: {
            const std::uint32_t value = FieldNumber(card, *b.field);
            // RCControl has 120 here, so 0 shows as 120 and 5 as 5; a port has 0 here, so its zero
            // stays 0.
            boxes[0].text = std::to_string(value == 0 && b.shownForZero != 0 ? b.shownForZero : value);
            break;
        }
        case ValueKind::Mac:
            // The first byte is shown as 00 whatever the card holds, so the tests judge the MAC
            // with that byte at zero.
            boxes[0].text = "00";
            for (std::size_t i = 1; i < 6; ++i) boxes[i].text = Hex2(card.Mac[i]);
            break;
        case ValueKind::Code: boxes[0].text = std::to_string(std::uint32_t{card.KodUoo}); break;
    }
}

// True when `f` holds exactly the layout's fields, as once filled.
bool HoldsTheLayout(const CardFormValues& f, const std::vector<const BoxedField*>& byName) {
    // Equal sizes also keep the index in the loop below within byName.
    if (f.fields.size() != byName.size()) return false;
    std::size_t i = 0;
    for (const auto& entry : f.fields)
        if (entry.first != byName[i++]->name) return false;
    return true;
}

}  // namespace

void FillCardFormValues(CardFormValues& f, const SettingsEntry_v20& card, const FullTexts& fullTexts) {
    const std::vector<const BoxedField*>& byName = LayoutByName();
    if (HoldsTheLayout(f, byName)) {
        auto it = f.fields.begin();
        for (const BoxedField* b : byName) FillBoxes((it++)->second, *b, card, fullTexts);
    } else {
        // Taken on the first fill, or for a form with other names: missing fields are added and
        // known ones refilled, while fields outside the layout stay untouched.
        for (const BoxedField* b : byName) {
            auto it = f.fields.find(b->name);
            if (it == f.fields.end()) it = f.fields.emplace(std::string(b->name), std::vector<FormBox>()).first;
            FillBoxes(it->second, *b, card, fullTexts);
        }
    }

    for (std::size_t i = 0; i < f.Cord.size(); ++i) {
        // A stored value beyond the list selects nothing.
        const int items = i == 0 ? kLoop1Items : kLoopItems;
        // The same bound as in CardAsSaved: where the form has -1, the saved card has 255.
        f.Cord[i] = card.Cord[i] < items ? card.Cord[i] : -1;
    }
    f.Version = card.Version == 1 ? 0 : 1;
    // The ticks repeat the conditions of IsOn. Both must change together, or a box could be on
    // while its tick is off.
    f.UseSim1 = card.UseSim == 1 || card.UseSim == 3;
    f.UseSim2 = card.UseSim == 2 || card.UseSim == 3;
    f.balEnable = card.BalEnable != 0;
    f.UseEthPriority = (card.Flags & kFlagEthPriority) != 0;
    f.UseGsmPriority = (card.Flags & kFlagGsmPriority) != 0;
}

namespace {

std::vector<std::string> SaveProblems(const CardFormValues& form, const FullTexts& fullTexts, const OtherCards& others,
                                      int slot) {
    std::vector<std::string> problems;
    // Each key must be a record name FindCardField knows, since its result is dereferenced at
    // once.
    for (const auto& [name, text] : fullTexts) problems.push_back(TooLongText(*FindCardField(name), text.size()));
    for (std::string& message : CardFormProblems(form, others, slot)) problems.push_back(std::move(message));
    return problems;
}

}  // namespace

std::vector<std::string> CardSaveProblems(const SettingsEntry_v20& card, const FullTexts& fullTexts,
                                          const OtherCards& others, int slot) {
    return SaveProblems(CardFormValuesOf(card, fullTexts), fullTexts, others, slot);
}

// Each fill overwrites the boxes, lists and ticks, so nothing of the previous card reaches the
// next one's tests. The shared form_ also means that two threads must not use one object at the
// same time.
std::vector<std::string> CardSaveCheck::Problems(const SettingsEntry_v20& card, const FullTexts& fullTexts,
                                                 const OtherCards& others, int slot) {
    FillCardFormValues(form_, card, fullTexts);
    return SaveProblems(form_, fullTexts, others, slot);
}
