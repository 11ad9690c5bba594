// A programmed card's stamp that could not reach the server: the device took
// the image, then the connection was lost before the stamp was written. It
// is kept on this computer, in "pending-stamps" of the user's data folder
// (~/uoo9kt, 0600, one JSON line per stamp), and sent with its `program`
// entry when a window or a writing command connects to that server again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

class PgConnection;

struct PendingStamp {
    std::string server;  // as PgConnection::ServerName names it
    int slot = 0;
    std::uint32_t code = 0;
    double progDate = 0;
    std::uint16_t progId = 0;
    std::uint16_t prevProgId = 0;
    std::string entry;  // the run's `program` journal line, without its line feed
};

std::filesystem::path PendingStampsPath();

// Adds `stamps` to the file; false when they could not be written.
bool KeepPendingStamps(const std::filesystem::path& file, const std::vector<PendingStamp>& stamps);

// The stamps the file keeps for `server`; lines it cannot read are skipped.
std::vector<PendingStamp> PendingStampsOf(const std::filesystem::path& file, const std::string& server);

// Sends the stamps kept for the server of `connection`, each in a
// transaction of its own with its entry: the card as the server has it now
// with the stamp's date and IDs (a card changed meanwhile keeps its change;
// the device holds what was programmed). A card since removed gets the entry
// alone. Those sent leave the file; a failure leaves the rest for the next
// time (ServerError thrown). Gives the codes sent.
std::vector<std::uint32_t> SendPendingStamps(PgConnection& connection, const std::filesystem::path& file,
                                             const std::string& host);
