// sheet and visits: the printouts as PDF files, made by the print module.
#pragma once

#include "cli_args.h"

int RunSheet(const CliArgs& args);
int RunVisits(const CliArgs& args);
