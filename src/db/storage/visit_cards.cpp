/*
 * Selects the cards whose device state calls for programming and puts them in visiting order.
 * VisitListCards filters the table and leaves the sorting to InVisitOrder, which also accepts a
 * selection made elsewhere. Both give pointers into the caller's table, so a result is usable only
 * while that table stays in place.
 */
#include "db/storage/visit_cards.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

std::vector<const SettingsEntry_v20*> VisitListCards(const CardTable& cards, const ProgrammedDevices& devices) {
    std::vector<const SettingsEntry_v20*> stale;
    for (const SettingsEntry_v20& card : cards) {
        if (IsSlotInUse(card) && NeedsProgramming(DeviceStatusOf(card, devices).state)) stale.push_back(&card);
    }
    return InVisitOrder(stale, devices);
}

std::vector<const SettingsEntry_v20*> InVisitOrder(const std::vector<const SettingsEntry_v20*>& cards,
                                                   const ProgrammedDevices& devices) {
    // Holds the sort keys, so the state is worked out once per card and not again in every
    // comparison.
    struct Entry {
        DeviceState state;
        std::uint32_t code;
        const SettingsEntry_v20* card;
    };
    std::vector<Entry> entries;
    entries.reserve(cards.size());
    for (const SettingsEntry_v20* card : cards)
        entries.push_back({DeviceStatusOf(*card, devices).state, card->KodUoo, card});
    // The cards of one table lie in slot order by their addresses.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // The groups follow the order of the DeviceState values. The address as last key settles
        // repeated codes, which matters because std::sort does not keep equal elements in their
        // original order.
        return std::tie(a.state, a.code, a.card) < std::tie(b.state, b.code, b.card);
    });
    std::vector<const SettingsEntry_v20*> list;
    list.reserve(entries.size());
    for (const Entry& entry : entries) list.push_back(entry.card);
    return list;
}
