/*
 * Checks that HelperThreads::forEach runs its work exactly once for each index below the count.
 * The cases cover zero helpers, an empty count, a chunk larger than the count, a chunk of one and
 * a chunk of zero. Each case repeats many rounds on one HelperThreads object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HelperThreads.h"

using namespace dorvane;

TEST(HelperThreads, CallsEveryIndexOnceAndReturnsWhenAllAreDone) {
    struct Case {
        std::size_t helpers, count, chunk;
    };
    for (const Case c : {Case{0, 100, 8}, Case{3, 0, 8}, Case{3, 5, 8}, Case{3, 33, 32}, Case{3, 1000, 8},
                         Case{7, 1000, 1}, Case{7, 64, 0}}) {
        SCOPED_TRACE(std::to_string(c.helpers) + " helpers, " + std::to_string(c.count) + " by " +
                     std::to_string(c.chunk));
        HelperThreads threads(c.helpers);
        EXPECT_EQ(threads.helpers(), c.helpers);
        // Back to back, so that helpers still leaving one loop meet the next.
        for (int round = 0; round < 200; ++round) {
            std::vector<int> calls(c.count, 0);  // plain ints: forEach's return publishes them
            const std::function<void(std::size_t)> work = [&](std::size_t i) { ++calls[i]; };
            threads.forEach(c.count, c.chunk, work);
            // Each entry being 1 shows that no index was skipped and none ran twice.
            ASSERT_EQ(calls, std::vector<int>(c.count, 1)) << "round " << round;
        }
    }
}
