#pragma once
// A test on one of the private sound servers, the one its case's `server`
// names: skipped, with the reason, when that server could not be started;
// otherwise run with libpulse and libpipewire pointed at it alone (and
// SDL_AUDIODRIVER unset). TServerKind::None points them at nothing.

#include <gtest/gtest.h>

#include "tests/support/private_server.h"
#include "tests/support/test_support.h"

template <class TCase>
class TServerTest : public ::testing::TestWithParam<TCase> {
protected:
    void SetUp() override
    {
        const TServerKind kind = this->GetParam().server;
        if (kind != TServerKind::None) {
            server_ = PrivateServer(kind);
            if (!server_.unavailable.empty())
                GTEST_SKIP() << "no private sound server: " << server_.unavailable;
        }
        PointAtServer(env_, kind, server_, TestTempDir());
    }

    TPrivateServer server_;
    // Restored when the test ends; a test may set more here.
    TScopedEnvironment env_;
};
