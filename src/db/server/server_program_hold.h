// A card being programmed, held on the server against a second program for
// as long as the session that programs it lasts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class PgConnection;

// Holds the card in `slot` (code `code`) for this connection's program until
// the connection ends, as a session advisory lock, naming the holder after
// this client's host. Why it may not be programmed now, naming the session
// that holds it: "Карточку 123 программирует petrov (ПК bench-2); прибор не
// записан". Nothing when it is held.
std::optional<std::string> HoldCardForProgramming(PgConnection& connection, int slot, std::uint32_t code,
                                                  const std::string& host);
