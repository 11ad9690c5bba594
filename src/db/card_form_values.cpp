/*
 * Translates a stored card into the box texts and switches that the form tests expect, so a card
 * can be checked without a window. CardFormValuesOf walks the tables of controls and files the
 * boxes under their field names, each with its hint and on state. CardSaveProblems then passes the
 * result to CardFormProblems and puts the texts that were too long for their fields in front. Such
 * texts travel in FullTexts, in Windows-1251, and take precedence over what the card holds.
 */
#include "card_form_values.h"

#include <cstdio>
#include <vector>

#include "card_fields.h"
#include "cp1251.h"
#include "form_controls.h"
#include "gsm_address.h"

namespace {

// Items of the lists the window picks from; a stored value beyond them selects nothing.
constexpr int kLoop1Items = 6;
constexpr int kOtherLoopItems = 7;

// Tells whether the field's box is switched on by the card's own settings; a field tied to no
// setting is on. UseSim 1 means the first SIM, 2 the second and 3 both.
bool OnUnless(std::string_view field, const SettingsEntry_v20& card) {
    const bool sim1 = card.UseSim == 1 || card.UseSim == 3;
    const bool sim2 = card.UseSim == 2 || card.UseSim == 3;
    for (std::string_view f : kSimFields[0])
        if (f == field) return sim1;
    for (std::string_view f : kSimFields[1])
        if (f == field) return sim2;
    for (std::string_view f : kBalanceFields)
        if (f == field) return card.BalEnable != 0;
    if (field == "TimeEth") return (card.Flags & kFlagEthPriority) != 0;
    if (field == "TimeGsm") return (card.Flags & kFlagGsmPriority) != 0;
    if (field == "TimePass") return card.Cord[0] == kEntranceLoopItem;
    return true;
}

std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// The text a field's box shows: the whole given text where the field could not hold it.
std::string ShownText(const SettingsEntry_v20& card, std::string_view field, const FullTexts& fullTexts) {
    if (const auto it = fullTexts.find(field); it != fullTexts.end()) return Cp1251ToUtf8(it->second);
    return Cp1251ToUtf8(FieldText(card, *FindCardField(field)));
}

// One byte of the field is kept for the closing NUL, so a 20-byte field is reported as holding 19
// characters. Windows-1251 uses one byte per character, so the byte length is the character count.
std::string TooLongText(const CardField& field, std::size_t length) {
    return "слишком длинный текст в поле «" + std::string(field.title) + "» (" + std::string(field.name) +
           "): символов " + std::to_string(length) + ", а помещается не больше " + std::to_string(field.size - 1);
}

}  // namespace

CardFormValues CardFormValuesOf(const SettingsEntry_v20& card, const FullTexts& fullTexts) {
    CardFormValues f;
    // Makes one box per text, all sharing the field's hint and on state.
    auto boxes = [&f, &card](std::string_view field, std::vector<std::string> texts) {
        std::vector<FormBox>& list = f.fields[std::string(field)];
        for (std::string& text : texts)
            list.push_back({std::move(text), std::string(BoxHintOf(field)), OnUnless(field, card)});
    };

    for (const TextControl& t : kTextControls) {
        // With the balance check off, the phones appear empty whatever the card stores.
        const bool clearedPhone = card.BalEnable == 0 && (t.field == "BalPhoneSim1" || t.field == "BalPhoneSim2");
        boxes(t.field, {clearedPhone ? std::string() : ShownText(card, t.field, fullTexts)});
    }
    for (const QuadControl& q : kOctetControls) {
        const std::span<const std::uint8_t> bytes = FieldBytes(card, *FindCardField(q.field));
        boxes(q.field, {std::to_string(bytes[0]), std::to_string(bytes[1]), std::to_string(bytes[2]),
                        std::to_string(bytes[3])});
    }
    for (const QuadControl& q : kGsmAddressControls) {
        // GSM addresses are stored as text, unlike the Ethernet ones, and need splitting into four
        // boxes.
        std::array<std::string, 4> parts = SplitGsmAddressText(ShownText(card, q.field, fullTexts));
        boxes(q.field, {std::move(parts[0]), std::move(parts[1]), std::move(parts[2]), std::move(parts[3])});
    }
    for (const NumberControl& n : kNumberControls) {
        // A stored 0 appears as the control's substitute if it has one: with shownForZero 30 the
        // box reads 30, and with shownForZero 0 it reads 0.
        const std::uint32_t value = FieldNumber(card, *FindCardField(n.field));
        boxes(n.field, {std::to_string(value == 0 && n.shownForZero != 0 ? n.shownForZero : value)});
    }
    // The first byte is shown as 00 regardless of the card.
    boxes("Mac", {"00", Hex2(card.Mac[1]), Hex2(card.Mac[2]), Hex2(card.Mac[3]), Hex2(card.Mac[4]), Hex2(card.Mac[5])});
    boxes("KodUoo", {std::to_string(std::uint32_t{card.KodUoo})});

    for (std::size_t i = 0; i < f.Cord.size(); ++i) {
        const int items = i == 0 ? kLoop1Items : kOtherLoopItems;
        // A stored 6 is valid for loops 2 to 6 but gives -1 for loop 1. The loop tests take -1 for
        // neither a control nor a delayed loop.
        f.Cord[i] = card.Cord[i] < items ? card.Cord[i] : -1;
    }
    f.Version = card.Version == 1 ? 0 : 1;
    f.UseSim1 = card.UseSim == 1 || card.UseSim == 3;
    f.UseSim2 = card.UseSim == 2 || card.UseSim == 3;
    f.balEnable = card.BalEnable != 0;
    f.UseEthPriority = (card.Flags & kFlagEthPriority) != 0;
    f.UseGsmPriority = (card.Flags & kFlagGsmPriority) != 0;
    return f;
}

std::vector<std::string> CardSaveProblems(const SettingsEntry_v20& card, const FullTexts& fullTexts,
                                          const OtherCards& others, int slot) {
    std::vector<std::string> problems;
    for (const auto& [name, text] : fullTexts) problems.push_back(TooLongText(*FindCardField(name), text.size()));
    for (std::string& message : CardFormProblems(CardFormValuesOf(card, fullTexts), others, slot))
        problems.push_back(std::move(message));
    return problems;
}
