// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "support/plantserver.h"

#include <gtest/gtest.h>

#include <memory>

namespace abgleich::test {

// A test on the test command's PostgreSQL server, with a database of its own (the ledger set
// up unless the test says otherwise). The test command starts a server and requires it:
// there a missing one fails the test; elsewhere it is skipped.
class PlantTest : public ::testing::Test {
protected:
    void SetUp() override { makeServer(true); }
    void makeServer(bool ledger) {
        if (!PlantServer::port()) {
            if (qEnvironmentVariableIsSet("ABGLEICH_TEST_PG_REQUIRED"))
                FAIL() << "the test server did not start (scripts/pg-test-server.sh start)";
            GTEST_SKIP() << "no test server (scripts/pg-test-server.sh start)";
        }
        server = std::make_unique<PlantServer>(ledger);
        ASSERT_TRUE(server->ok());
    }
    std::unique_ptr<PlantServer> server;
};

} // namespace abgleich::test
