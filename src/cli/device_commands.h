#pragma once

#include "cli_args.h"

// program CODE [--port PATH]: writes the card with that code into the device;
// on success stamps the card, saves the database and prints the new ID.
int RunProgram(const CliArgs& args);

// read [--port PATH] [--out FILE] [--json]: reads the device's settings block.
int RunRead(const CliArgs& args);
