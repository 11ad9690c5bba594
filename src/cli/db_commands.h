#pragma once

#include "cli_args.h"

// Each returns the exit status; failures throw CommandFailure or UsageError.
int RunList(const CliArgs& args);
int RunShow(const CliArgs& args);
int RunCsv(const CliArgs& args);
int RunExport(const CliArgs& args);
int RunImport(const CliArgs& args);
int RunMerge(const CliArgs& args);
