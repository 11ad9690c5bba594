#include "pg_own_cluster.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "support/run_process.h"

PgOwnCluster::PgOwnCluster(std::string script) : script_(std::move(script)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "uoo9kt-own-cluster-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no folder for the cluster's state");
    state_ = pattern;
    if (!Run("start")) {
        Run("stop");
        std::error_code ignored;
        std::filesystem::remove_all(state_, ignored);
        throw std::runtime_error("the cluster did not start: " + script_);
    }
}

PgOwnCluster::~PgOwnCluster() {
    Run("stop");
    std::error_code ignored;
    std::filesystem::remove_all(state_, ignored);
}

std::string PgOwnCluster::Conninfo() const {
    std::ifstream in(state_ / "conninfo");
    std::string line;
    std::getline(in, line);
    return line;
}

bool PgOwnCluster::Restart() const { return Run("restart"); }

bool PgOwnCluster::Run(const char* action) const {
    return RunProcess("/bin/bash", {script_, action, state_.string()}).status == 0;
}
