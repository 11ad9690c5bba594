// A PostgreSQL cluster of one test or benchmark's own (pg_cluster.sh), for
// what would disturb the others on the shared one: a server restarted, a
// load measured. Started with the object, stopped and removed with it.
#pragma once

#include <filesystem>
#include <string>

class PgOwnCluster {
public:
    // `script` is pg_cluster.sh; throws std::runtime_error when the cluster
    // does not start.
    explicit PgOwnCluster(std::string script);
    ~PgOwnCluster();
    PgOwnCluster(const PgOwnCluster&) = delete;
    PgOwnCluster& operator=(const PgOwnCluster&) = delete;

    // The folder pg_cluster.sh keeps it in, as ServerTest reads it.
    const std::filesystem::path& State() const { return state_; }
    // Its superuser on the Unix socket, without a database.
    std::string Conninfo() const;
    // Stopped as an operator would (sessions cut) and started again, data
    // kept; false when it did not come back.
    bool Restart() const;

private:
    bool Run(const char* action) const;

    std::string script_;
    std::filesystem::path state_;
};
