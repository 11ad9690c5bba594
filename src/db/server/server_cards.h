// The cards and the template card on a server: read whole into the tables a
// file fills, and a database file brought in whole (`server push`).
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/card/card.h"

class PgConnection;

// The version of each slot's row as read (0: the slot has no row), which a
// save names to find a card another client saved since.
using CardVersions = std::vector<std::int64_t>;

// Fills `tables` with the server's cards, slots kept, and its template card;
// a slot the server has no row for is empty (all zero), as is a missing
// template card. `versions` gets each row's version. Run it in the
// transaction that reads the journal too.
void LoadServerCards(PgConnection& connection, CardTables& tables, CardVersions& versions);

struct PushResult {
    int cards = 0;         // cards in use
    int journalLines = 0;  // journal lines brought with the file
};

// Puts the database file `file` (current or legacy layout, as LoadCardFile
// reads it) on the server in one transaction, every slot where the file has
// it, with the journal beside the file. A server that holds cards already is
// refused unless `replace`: then its cards and template card give way, and
// its journal stays, the file's lines after its own. Throws ServerError (the
// file not loaded too) and CardFileError.
PushResult PushCardFile(PgConnection& connection, const std::filesystem::path& file, bool replace);

// Fills `backup` with the server's copy of the cards the last import, merge
// or apply replaced; false when there is none yet.
bool LoadServerBackup(PgConnection& connection, CardTables& backup);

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

// Holds the card in `slot` (code `code`) for this connection's program until
// the connection ends, as a session advisory lock, naming the holder after
// this client's host. Why it may not be programmed now, naming the session
// that holds it: "Карточку 123 программирует petrov (ПК bench-2); прибор не
// записан". Nothing when it is held.
std::optional<std::string> HoldCardForProgramming(PgConnection& connection, int slot, std::uint32_t code,
                                                  const std::string& host);

// "Карточку 123 изменил ivanov (ПК desk-3) в 10:42; ваши изменения не записаны",
// the time in this computer's time zone.
std::string ServerConflictText(const ServerConflict& conflict);
