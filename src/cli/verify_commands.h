#pragma once

#include "cli_args.h"

// verify CODE: reads the device and compares it with the card of that code.
// Exit status 0 when they agree, 1 when they differ.
int RunVerify(const CliArgs& args);

// program CODE, and with --verify the device read back and compared after a
// successful run (the card is stamped before, as without it).
int RunProgramAndVerify(const CliArgs& args);

// merge FILE; with --dry-run only the listing of what it would do.
int RunMergeOrPreview(const CliArgs& args);
