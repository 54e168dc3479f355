/*
 * Checks that a fresh model over the fixture's temporary store starts with no sources and no
 * dry-run selections.
 */
#include <gtest/gtest.h>

#include "ModelTestFixture.h"

using namespace dorvane;

TEST(ModelSmoke, BuildsOverTemporaryStore) {
    test::ModelTestFixture fixture;
    AppViewModel& model = fixture.model();
    EXPECT_TRUE(model.sources().empty());
    EXPECT_TRUE(model.dryRunSummary().selections.empty());
}
