// read --new-card NCARD: the device a company took over without its card
// becomes a card in the first free slot, under the save's rules.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli_args.h"
#include "db/storage/card_database.h"
#include "device/device_runs.h"

// The database, locked and checked writable before the device is read, so a
// run never ends in a card that cannot be saved.
std::unique_ptr<CardDatabase> OpenForNewCard(const CliArgs& args);

struct AddedCard {
    int slot = -1;
    // "Field: device → card" for each value the card stores otherwise than the
    // device holds it, as the window would store the card.
    std::vector<std::string> adjustments;
};

// Adds the card of what the device holds, `ncard` (UTF-8) its card number, as
// the window would store it after showing it (CardAsSaved); stamps its change
// date, renews the template card as a save does, and saves. Never replaces a
// card: a code already in use, a full database or a failed save test ends the
// command with the reasons.
AddedCard AddCardFromDevice(CardDatabase& db, const ReadOutcome& outcome, const std::string& ncard);
