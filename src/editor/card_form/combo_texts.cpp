/*
 * Looks up an output profile's description by list index; the table's size is tied at compile time
 * to the bound checked here.
 */
#include "editor/card_form/combo_texts.h"

#include "db/card/choice_texts.h"

static_assert(kRelayProfileDescriptions.size() == kRelayProfileCount);

QString RelayProfileDescription(int item) {
    if (item < 0 || item >= kRelayProfileCount) return QString();
    const std::string_view text = kRelayProfileDescriptions[static_cast<std::size_t>(item)];
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
