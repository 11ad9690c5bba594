// Runs a program to its end and collects what it printed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ProcessResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// `whileRunning` gets the child's process id once it has started, before its
// output is read (to signal it, or to run a second program beside it).
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::function<void(pid_t)>& whileRunning = {});
