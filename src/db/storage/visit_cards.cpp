#include "db/storage/visit_cards.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "db/history/device_state.h"

std::vector<const SettingsEntry_v20*> VisitListCards(const CardTable& cards) {
    struct Entry {
        DeviceState state;
        std::uint32_t code;
        const SettingsEntry_v20* card;
    };
    std::vector<Entry> entries;
    for (const SettingsEntry_v20& card : cards) {
        if (!IsSlotInUse(card)) continue;
        const DeviceState state = DeviceStateOf(card);
        if (NeedsProgramming(state)) entries.push_back({state, card.KodUoo, &card});
    }
    // Slots lie in table order, so a stable sort keeps equal codes in slot order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.state, a.code) < std::tie(b.state, b.code);
    });
    std::vector<const SettingsEntry_v20*> list;
    list.reserve(entries.size());
    for (const Entry& entry : entries) list.push_back(entry.card);
    return list;
}
