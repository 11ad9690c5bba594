// A save on a server: the cards changed since the snapshot, each guarded by
// the version it was read with, in one transaction with their journal
// entries and the backup; a card another client saved meanwhile is a
// conflict, and nothing is written.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <set>
#include <string>

#include "db/card/card.h"
#include "db/server/server_cards.h"

class PgConnection;

// A save since the snapshot: the cards and template card as read and as they
// are now, with the journal lines that go with them and, for an import, a
// merge or an apply, the backup it keeps of the cards it replaced.
struct ServerSave {
    const CardTables& read;
    const CardTables& now;
    const CardVersions& versions;
    const std::string& journal;
    const CardTables* backup = nullptr;
    std::string host;  // this client's, recorded with every card and entry
    // Programmed cards: only their stamp changed, which uoo9kt.stamp_card
    // writes for a role that may not save cards.
    const std::set<int>* stamped = nullptr;
};

// The card another client saved (or deleted) after the snapshot was read:
// who did it, from where, and when.
struct ServerConflict {
    int slot = 0;
    std::uint32_t code = 0;
    std::string user;
    std::string host;
    std::time_t at = 0;
};

// Writes the cards that differ between `save.read` and `save.now`, each
// guarded by the version it was read with (an update, an insert for a slot
// that had no row, a delete for a card emptied), the template card, the
// backup and the journal lines, all in one transaction. A card changed since
// it was read writes nothing and gives its conflict; otherwise `versions`
// gets the new versions. Throws ServerError (nothing written).
std::optional<ServerConflict> SaveServerCards(PgConnection& connection, const ServerSave& save, CardVersions& versions);

// "Карточку 123 изменил ivanov (ПК desk-3) в 10:42; ваши изменения не записаны",
// the time in this computer's time zone.
std::string ServerConflictText(const ServerConflict& conflict);
