#pragma once

#include "cli_args.h"

// history CODE: the change history of the card with that code, newest first;
// PINs, PUKs and passwords masked unless --show-secrets.
int RunHistory(const CliArgs& args);

// diff CODE: what changed in the card since its last programming run in the
// change history. Exit status 0 when nothing did, 1 when fields differ or
// there is no such run.
int RunDiff(const CliArgs& args);
