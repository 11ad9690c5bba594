// A server test on a PostgreSQL cluster of its own, for what would disturb
// the other tests on the shared one: the server restarted, a load.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "pg_own_cluster.h"

template <class Fixture>
class OnOwnCluster : public Fixture {
protected:
    void SetUp() override {
        cluster_ = std::make_unique<PgOwnCluster>(UOO9KT_PG_CLUSTER);
        this->clusterState_ = cluster_->State();
        Fixture::SetUp();
    }
    void TearDown() override {
        Fixture::TearDown();
        cluster_.reset();
    }
    // Stopped as an operator would stop it (every session cut) and started
    // again; Admin() connects anew.
    void RestartServer() {
        ASSERT_TRUE(cluster_->Restart());
        this->ReconnectAdmin();
    }

private:
    std::unique_ptr<PgOwnCluster> cluster_;
};
