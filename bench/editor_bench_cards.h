// A full database of distinct, plausible cards for the editor benchmarks.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "db/card/card.h"
#include "db/storage/card_file.h"

// Appends rather than "text" + string, which g++ 12 misreads as an overlapping copy.
inline std::string Numbered(const char* prefix, int n, const char* suffix = "") {
    std::string text = prefix;
    text += std::to_string(n);
    text += suffix;
    return text;
}

inline std::unique_ptr<CardTables> FullDatabase() {
    auto owned = std::make_unique<CardTables>();  // 7 MB: not on the stack
    CardTables& db = *owned;
    for (int slot = 0; slot < kCardSlots; ++slot) {
        SettingsEntry_v20& c = db.cards[slot];
        // Slots 0 to 799 take their own number as code and later ones add 288000, so slot 800 gets
        // 288800 and no two cards share a code.
        c.KodUoo = static_cast<std::uint32_t>(slot < 800 ? slot : 288000 + slot);
        SetCardText(c.NCard, Numbered("N", slot));
        SetCardText(c.Object,
                    Numbered("\xCC\xE0\xE3\xE0\xE7\xE8\xED \xB9", slot, " \xF3\xEB. \xCB\xE5\xED\xE8\xED\xE0"));
        SetCardText(c.SIM1_ID, Numbered("8970101", 100000 + slot));
        SetCardText(c.Number1, Numbered("8916", 1000000 + slot));
        // The slot's high and low bytes end the address: slot 800 gives 3 and 32.
        c.Mac[4] = static_cast<std::uint8_t>(slot >> 8);
        c.Mac[5] = static_cast<std::uint8_t>(slot);
        SetPort(c.PortLoc, 6001);
        SetCardText(c.Ip1Gsm, "91.100.10.20");
        c.UseSim = 3;
        c.Version = 2;
        // Edit dates rise by 0.01 day a slot and, over this table, stay below 44500.5, so odd
        // slots read as programmed after their last edit and even ones hold no programming date.
        c.EditDate = 44000.25 + slot * 0.01;
        c.ProgDate = slot % 2 ? 44500.5 : 0.0;
    }
    // Taken from card 0, so it has to follow the loop that fills it.
    db.templ = MakeTemplateCard(db.cards[0]);
    return owned;
}

inline void WriteFullDatabase(const std::filesystem::path& dir) {
    const std::unique_ptr<CardTables> db = FullDatabase();
    SaveCardFile(dir / kDatabaseFileName, db->cards.data(), kCardSlots, db->templ, {});
}
