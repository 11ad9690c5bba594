// The card database's schema on a server: made and upgraded by `server init`,
// its version checked by every command before it reads or writes.
#pragma once

#include <string>
#include <vector>

class PgConnection;

// The schema version this program reads and writes.
inline constexpr int kServerSchemaVersion = 2;

// The statements that bring a schema of version N to N + 1, step N.
std::vector<std::string> ServerSchemaSteps();

// The schema version the server's database holds; 0 when it holds none.
int ServerSchemaVersion(PgConnection& connection);

// Creates the group roles when the cluster lacks them, then the schema, or
// upgrades an older one, all in one transaction. Gives the version found
// before. A newer schema is refused (ServerError), nothing changed.
int InitServerSchema(PgConnection& connection);

// Throws ServerError unless the server's schema is the one this program
// reads: none ("выполните … server init", `conninfo` shown as given), older,
// or newer.
void RequireServerSchema(PgConnection& connection, const std::string& conninfo);
