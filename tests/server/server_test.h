// A test on the tests' own PostgreSQL cluster (pg_cluster.sh, started once by
// the CTest fixture): each test in a database of its own, so they run side by
// side, and in a fresh current folder, as the CLI's tests.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_test.h"
#include "db/server/pg_connection.h"

class ServerTest : public CliTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The test's database, as `--server` takes it, and its name.
    const std::string& Conninfo() const { return conninfo_; }
    const std::string& DatabaseName() const { return database_; }
    // The CLI with --server on the test's database.
    ProcessResult ServerCli(std::vector<std::string> args, const std::function<void(pid_t)>& whileRunning = {});
    // A connection of the cluster's superuser to the test's database.
    PgConnection& Admin() { return *admin_; }
    // A role of the cluster made for this test (dropped after it): NOLOGIN
    // unless it gets a password; in `group` unless that is empty.
    std::string MakeRole(const std::string& group, const std::string& password = {});

    // A password file of the one line "*:*:*:role:password", 0600 as libpq
    // wants it, for the CLI run after.
    void PasswordFile(const std::string& role, const std::string& password);
    // The CLI with --server on the test's database as `role`.
    ProcessResult As(const std::string& role, std::vector<std::string> words,
                     const std::function<void(pid_t)>& whileRunning = {});

    // The CLI's `server init` on the test's database, which must work.
    void Init();
    // The first value of a statement the superuser runs.
    std::string Query(const std::string& sql) { return std::string(Admin().Exec(sql).Value(0, 0)); }
    // Admin() again, once the server was restarted under it.
    void ReconnectAdmin();

    // The pg_cluster.sh state folder of the cluster the test runs on: the
    // tests' shared one unless a fixture with a cluster of its own sets it
    // before SetUp.
    std::filesystem::path clusterState_ = UOO9KT_SERVER_STATE;

private:
    std::optional<std::string> home_;
    std::string base_;  // the cluster: host and superuser
    std::string database_;
    std::string conninfo_;
    std::unique_ptr<PgConnection> admin_;
    std::vector<std::string> roles_;
};
