// The cards and the template card on a server: read whole into the tables a
// file fills, and a database file brought in whole (`server push`).
#pragma once

#include <filesystem>

#include "db/card/card.h"

class PgConnection;

// Fills `tables` with the server's cards, slots kept, and its template card;
// a slot the server has no row for is empty (all zero), as is a missing
// template card. Run it in the transaction that reads the journal too.
void LoadServerCards(PgConnection& connection, CardTables& tables);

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
