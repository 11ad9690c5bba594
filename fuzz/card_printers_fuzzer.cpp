// Date texts and the CLI's card printers on arbitrary bytes: the first eight
// bytes are a card date, the rest fill a card. Every value must convert
// without undefined behaviour, a date outside the years 1-9999 must print
// empty, and a printed card must keep one line per field.
#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "db/card/card_json.h"
#include "db/card/text_escape.h"
#include "db/card/card_fields.h"
#include "db/card/day_count.h"
#include "locale/date_text.h"

namespace {

std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool HasControl(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    double days;
    std::memcpy(&days, data, 8);
    const QString text = DayCountText(days, QLocale(QLocale::Russian, QLocale::Russia));
    const std::string iso = DayCountIso(days);
    const bool shown = LocalFromDayCount(days).has_value();
    if (shown != !iso.empty() || (!shown && !text.isEmpty())) __builtin_trap();
    if (shown && (iso.size() < 19 || iso[4] != '-')) __builtin_trap();

    SettingsEntry_v20 card = EmptyCard();
    std::memcpy(&card, data + 8, std::min(size - 8, sizeof card));
    for (CardScope scope : {CardScope::WholeCard, CardScope::SettingsOnly}) {
        const std::string printed = CardToText(card, scope);
        const std::size_t fields = (scope == CardScope::WholeCard ? AllCardFields() : SettingsFields()).size();
        if (Lines(printed) != fields) __builtin_trap();
        const std::string json = CardToJson(card, scope);
        if (json.find('\n') != std::string::npos) __builtin_trap();
    }
    const std::string raw(reinterpret_cast<const char*>(data), size);
    if (HasControl(EscapeControls(raw))) __builtin_trap();
    return 0;
}
