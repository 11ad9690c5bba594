#pragma once

#include "cli_args.h"

// line [CODE...] [--stale]: programs the cards one device each, with the
// identity check before every write; one line per card on standard output.
// Exit status 0 when every card is done.
int RunLine(const CliArgs& args);
