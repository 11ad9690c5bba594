#pragma once

#include <cstdint>
#include <memory>

#include "cli_args.h"
#include "db/storage/card_database.h"
#include "device/device_runs.h"

// The run options of both: --port PATH, --trace FILE, --timeout SECONDS.

// program CODE: writes the card with that code into the device;
// on success stamps the card, saves the database and prints the new ID.
int RunProgram(const CliArgs& args);

// The card program CODE programmed: the database it was saved in, still
// locked, its slot and the ID its device took.
struct ProgramRun {
    std::unique_ptr<CardDatabase> db;
    int slot = -1;
    std::uint16_t id = 0;
};
// The run of program CODE; `checkFollows`: the journal's entry says a check
// of the device follows.
ProgramRun ProgramCard(const CliArgs& args, bool checkFollows);

// A reading run under the run options; a failed, stopped or timed-out run ends
// the command.
ReadOutcome ReadDevice(const CliArgs& args);

// read [--out FILE] [--json] [--new-card NCARD]: reads the device's settings
// block; with --new-card also adds it as a new card.
int RunRead(const CliArgs& args);

// ports: the serial ports, the cable a run would use marked, or why there is
// none; exit 0 also with no cable.
int RunPorts(const CliArgs& args);
