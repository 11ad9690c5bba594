#pragma once

#include "cli_args.h"

// apply FILE [--template CODE] [--dry-run] [--json]: new and changed cards
// from a CSV or JSON file, every card through the save tests, nothing written
// unless every row passes.
int RunApply(const CliArgs& args);
