// The server's database read for a command that only reads: its cards,
// template card and journal as one snapshot, held as a CardDatabase whose
// journal files lie in a private scratch folder, so every reader of cards and
// journal works on it as on a file's.
#pragma once

#include <memory>
#include <string>

#include "db/platform/scratch_folder.h"
#include "db/storage/card_database.h"

class PgConnection;

class ServerCardDatabase : public CardDatabase {
public:
    // Reads the server in one read-only transaction; the schema must be the
    // current one (RequireServerSchema, `conninfo` for its message). Throws
    // ServerError.
    static std::unique_ptr<ServerCardDatabase> Read(PgConnection& connection, const std::string& conninfo);

private:
    explicit ServerCardDatabase(ScratchFolder folder);

    ScratchFolder folder_;
};
