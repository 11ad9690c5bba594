/*
 * Gives each server test a database of its own on a running PostgreSQL cluster and runs the CLI
 * against it. SetUp reads the cluster's connection string, creates the database and opens the
 * superuser's connection; the fixture's other helpers build on what it leaves, so it has to
 * succeed first. TearDown drops the database and the roles that MakeRole recorded.
 */
#include "server_test.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>

namespace {

std::string ClusterConninfo(const std::filesystem::path& state) {
    // A missing file leaves the line empty, which SetUp reports as no cluster.
    std::ifstream in(state / "conninfo");
    std::string line;
    std::getline(in, line);
    return line;
}

// A name no other test of the cluster has: the roles are the whole cluster's.
std::string UniqueName(const std::string& prefix) {
    std::random_device seed;
    return prefix + std::to_string(::getpid()) + "_" + std::to_string(seed() % 1000000);
}

}  // namespace

void ServerTest::SetUp() {
    CliTest::SetUp();
    // What the programs keep in the user's folders (the pending stamps) stays in the test's folder.
    if (const char* home = std::getenv("HOME")) home_ = home;
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    base_ = ClusterConninfo(clusterState_);
    ASSERT_FALSE(base_.empty()) << "no cluster: the server tests run under ctest (server_cluster_start)";
    database_ = UniqueName("t_");
    // The test's database does not exist yet, so the statement that creates it goes through
    // another one.
    PgConnection postgres(base_ + " dbname=postgres", "uoo9kt-tests");
    postgres.Exec("CREATE DATABASE " + database_);
    conninfo_ = base_ + " dbname=" + database_;
    admin_ = std::make_unique<PgConnection>(conninfo_, "uoo9kt-tests");
}

void ServerTest::TearDown() {
    admin_.reset();
    try {
        PgConnection postgres(base_ + " dbname=postgres", "uoo9kt-tests");
        // FORCE ends sessions still open on the database. The roles go after it, as PostgreSQL
        // refuses to drop a role that still owns objects or holds grants there.
        postgres.Exec("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
        for (const std::string& role : roles_) postgres.Exec("DROP ROLE IF EXISTS " + role);
    } catch (const ServerError& e) {
        // Reported rather than thrown on, so HOME is still restored and the base class cleans up.
        ADD_FAILURE() << e.text;
    }
    if (home_)
        ::setenv("HOME", home_->c_str(), 1);
    else
        ::unsetenv("HOME");
    CliTest::TearDown();
}

ProcessResult ServerTest::ServerCli(std::vector<std::string> args, const std::function<void(pid_t)>& whileRunning) {
    args.insert(args.begin(), {"--server", conninfo_});
    return RunProcess(UOO9KT_CLI, args, whileRunning);
}

std::string ServerTest::MakeRole(const std::string& group, const std::string& password) {
    const std::string role = UniqueName("r_");
    roles_.push_back(role);
    std::string sql = "CREATE ROLE " + role + (password.empty() ? " NOLOGIN" : " LOGIN PASSWORD '" + password + "'");
    if (!group.empty()) sql += " IN ROLE " + group;
    admin_->Exec(sql);
    return role;
}

void ServerTest::PasswordFile(const std::string& role, const std::string& password) {
    const std::string line = "*:*:*:" + role + ":" + password + "\n";
    WriteBytes("pgpass", line.data(), line.size());
    ::chmod("pgpass", 0600);
    ::setenv("PGPASSFILE", (dir_ / "pgpass").c_str(), 1);
}

ProcessResult ServerTest::As(const std::string& role, std::vector<std::string> words,
                             const std::function<void(pid_t)>& whileRunning) {
    // In a libpq connection string the later of two user settings wins, so this one overrides the
    // superuser's.
    words.insert(words.begin(), {"--server", Conninfo() + " user=" + role});
    return RunProcess(UOO9KT_CLI, words, whileRunning);
}

void ServerTest::ReconnectAdmin() { admin_ = std::make_unique<PgConnection>(conninfo_, "uoo9kt-tests"); }

void ServerTest::Init() {
    const ProcessResult r = ServerCli({"server", "init"});
    ASSERT_EQ(r.status, 0) << r.err;
}
