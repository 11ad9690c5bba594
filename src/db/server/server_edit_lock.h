// A card being edited in a window, held on the server for as long as the
// window's session lasts: a session advisory lock, which the server lets go
// the moment a client dies or loses its connection, with a row naming its
// holder for the others to read.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/storage/card_database.h"

class PgConnection;

// The role the server authenticated, the holder's computer as its client
// named it, and when it took the card.
using EditHolder = CardEditor;

// The cards other sessions are editing now, by slot.
using EditHolders = std::map<int, EditHolder>;

// Holds the card in `slot` for this connection's session, naming this
// client's `host`. Nothing when it is held now; otherwise who holds it. A
// role that may not save cards is refused (ServerError, nothing held).
std::optional<EditHolder> TakeEditLock(PgConnection& connection, int slot, const std::string& host);
// Lets the card go; nothing happens when this session does not hold it.
void ReleaseEditLock(PgConnection& connection, int slot);

// Every card another session holds; with `slots`, only those among them.
EditHolders OtherEditHolders(PgConnection& connection, const std::optional<std::vector<int>>& slots = std::nullopt);

// A moment as "10:42" in this computer's time zone.
std::string LocalClockText(std::time_t at);

// "Карточку 123 редактирует ivanov (ПК desk-3) с 10:42".
std::string EditingText(std::uint32_t code, const EditHolder& holder);
