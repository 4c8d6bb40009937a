#pragma once
// The fixture of every test that touches the scene core's process-wide state: each test starts
// from a fresh process state with deterministic document UUIDs, and leaves nothing behind.
#include "core/QuorinDocument.h"
#include "core/QuorinProcessState.h"
#include "support/UuidSource.h"

#include <gtest/gtest.h>

namespace quorin::test
{

class CoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetProcessState();
        support::set_uuid_source(support::sequential_uuid_source());
    }

    void TearDown() override
    {
        ResetProcessState();
        support::set_uuid_source({});
    }
};

// The same, with a fresh current document for the test to build in.
class CoreDocumentTest : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        document = CQuorinDocument::Create(true);
    }

    CQuorinDocument* document = nullptr;
};

} // namespace quorin::test
