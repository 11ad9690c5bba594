// The cards and the template card on a server: read whole into the tables a
// file fills (and the backup an import, merge or apply left), and a database
// file brought in whole (`server push`).
#pragma once

#include <cstdint>
#include <filesystem>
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

// A slot's card as the server has it now (empty when the slot has no row) and its version.
struct ServerCardRow {
    int slot = 0;
    SettingsEntry_v20 card{};
    std::int64_t version = 0;
};
// The rows of `slots`, one for each, in their order.
std::vector<ServerCardRow> LoadServerCardRows(PgConnection& connection, const std::vector<int>& slots);
// The template card as the server has it now; empty when it has none.
SettingsEntry_v20 LoadServerTemplate(PgConnection& connection);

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
