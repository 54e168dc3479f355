/*
 * Tests for two progress throttlers, each driven by an injected uptime clock so that time is set
 * exactly rather than waited for. Each report goes through shouldDispatch, which returns true when
 * it may go out now; otherwise it is held as the pending report, and a later held report replaces
 * it. consumePendingForDispatch hands back the held report once, and the tests treat it as a
 * dispatch for timing. The pipeline throttler also weighs the phase and the change in
 * completed/total, and the last two tests check every report's outcome under threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "EnumerationProgressThrottler.h"
#include "PipelineProgressThrottler.h"

namespace dorvane {
namespace {

// Lets a test set the time by hand: the clock closure captures this, so a FakeUptime must outlive
// any throttler built from it, and each change to now takes effect on the throttler's next clock
// read.
struct FakeUptime {
    double now = 0;
    UptimeClock clock() {
        return [this] { return now; };
    }
};

// Builds an enumeration report whose enumeratedCount doubles as the report's identity in the tests
// below; the pass defaults to the first and the fraction is left empty.
EnumerationProgress walkReport(std::int64_t count, EnumerationProgress::Pass pass = EnumerationProgress::Pass::first,
                               std::optional<double> fraction = std::nullopt) {
    EnumerationProgress progress;
    progress.enumeratedCount = count;
    progress.pass = pass;
    progress.passFraction = fraction;
    return progress;
}

// Builds a pipeline report; completed is also used as the report's identity in the contention
// test.
PipelineProgress hashReport(PipelineProgress::Phase phase, std::int64_t completed, std::int64_t total) {
    PipelineProgress progress;
    progress.phase = phase;
    progress.completed = completed;
    progress.total = total;
    return progress;
}

// With a 0.2 s interval, 10.05 and 10.10 are 0.05 and 0.10 s after the report let through at
// 10.00, so both are held, each replacing the last.
TEST(EnumerationProgressThrottler, LetsOneReportThroughPerIntervalAndKeepsTheLatest) {
    FakeUptime uptime;
    EnumerationProgressThrottler throttle(uptime.clock());
    struct Step {
        double at;
        std::int64_t count;
        bool through;
    };
    const Step steps[] = {{10.00, 1, true}, {10.05, 2, false}, {10.10, 3, false}};
    for (const Step& step : steps) {
        uptime.now = step.at;
        EXPECT_EQ(throttle.shouldDispatch(walkReport(step.count), 0.2), step.through) << step.at;
    }
    // The 10.21 report goes through and clears the pending one.
    uptime.now = 10.21;
    EXPECT_TRUE(throttle.shouldDispatch(walkReport(4), 0.2));
    // Report 3 was pending, but letting report 4 through cleared it, so a flush now yields
    // nothing.
    EXPECT_FALSE(throttle.consumePendingForDispatch());
}

TEST(EnumerationProgressThrottler, FlushReturnsTheLastHeldReportOnce) {
    FakeUptime uptime{10.0};
    EnumerationProgressThrottler throttle(uptime.clock());
    EXPECT_TRUE(throttle.shouldDispatch(walkReport(1), 0.2));
    uptime.now = 10.05;
    EXPECT_FALSE(throttle.shouldDispatch(walkReport(2), 0.2));
    EXPECT_FALSE(throttle.shouldDispatch(walkReport(3), 0.2));
    // Report 3 replaced report 2 while pending, so the flush returns 3.
    const auto flushed = throttle.consumePendingForDispatch();
    ASSERT_TRUE(flushed);
    EXPECT_EQ(flushed->enumeratedCount, 3);
    EXPECT_FALSE(throttle.consumePendingForDispatch());
    // The flush counts as a dispatch: the next report within 0.2 s is held.
    uptime.now = 10.15;
    // The flush ran with the clock at 10.05, and 10.15 is only 0.10 s later.
    EXPECT_FALSE(throttle.shouldDispatch(walkReport(4), 0.2));
}

// Only 0.01 s apart, a pass-two report with fraction 0.99 is held, but one with fraction 1.0 goes
// through at once.
TEST(EnumerationProgressThrottler, NeverHoldsBackTheEndOfPassTwo) {
    FakeUptime uptime{5.0};
    EnumerationProgressThrottler throttle(uptime.clock());
    EXPECT_TRUE(throttle.shouldDispatch(walkReport(1, EnumerationProgress::Pass::second, 0.5), 0.2));
    uptime.now = 5.01;
    EXPECT_FALSE(throttle.shouldDispatch(walkReport(2, EnumerationProgress::Pass::second, 0.99), 0.2));
    EXPECT_TRUE(throttle.shouldDispatch(walkReport(3, EnumerationProgress::Pass::second, 1.0), 0.2));
    // Letting the final report through dropped the pending report 2.
    EXPECT_FALSE(throttle.consumePendingForDispatch());
    // Pass one has no fraction: a report at the same moment is held.
    EXPECT_FALSE(throttle.shouldDispatch(walkReport(4, EnumerationProgress::Pass::first, 1.0), 0.2));
}

TEST(PipelineProgressThrottler, FollowsPhaseFractionAndTime) {
    using Phase = PipelineProgress::Phase;
    FakeUptime uptime{20.0};
    PipelineProgressThrottler throttle(uptime.clock());
    struct Step {
        double at;
        Phase phase;
        std::int64_t completed, total;
        bool through;
    };
    // Exactly 0.015 apart goes through, with no tolerance added.
    const Step steps[] = {
        {20.00, Phase::partialHashing, 100, 1000, true},   // new phase
        {20.05, Phase::partialHashing, 114, 1000, false},  // step 0.014, within 0.15 s
        {20.10, Phase::partialHashing, 115, 1000, true},   // step 0.015 from 0.100
        {20.11, Phase::partialHashing, 116, 1000, false},
        {20.26, Phase::partialHashing, 117, 1000, true},   // 0.15 s since the last one
        {20.27, Phase::fullHashing, 0, 1000, true},        // new phase at once
        {20.28, Phase::fullHashing, 1, 0, false},          // total 0 counts as fraction 0
        {20.29, Phase::finished, 0, 0, true},              // finished always
        {20.30, Phase::finished, 0, 0, true},
    };
    // Each report uses a 0.15 s interval and a minimum fraction step of 0.015, measured from the
    // last report let through.
    for (const Step& step : steps) {
        uptime.now = step.at;
        EXPECT_EQ(throttle.shouldDispatch(hashReport(step.phase, step.completed, step.total), 0.15, 0.015), step.through)
            << step.at;
    }
    // The last step went through, so nothing is left pending.
    EXPECT_FALSE(throttle.consumePendingForDispatch());
}

// The clock stays at 1.0 throughout, so only the fraction step can let a report through.
TEST(PipelineProgressThrottler, FlushTakesTheLastHeldReportAsTheNewBaseline) {
    using Phase = PipelineProgress::Phase;
    FakeUptime uptime{1.0};
    PipelineProgressThrottler throttle(uptime.clock());
    EXPECT_TRUE(throttle.shouldDispatch(hashReport(Phase::fullHashing, 0, 1000), 0.15, 0.015));
    // Fractions 0.005 and then 0.010 are below the 0.015 step from 0.000.
    EXPECT_FALSE(throttle.shouldDispatch(hashReport(Phase::fullHashing, 5, 1000), 0.15, 0.015));
    EXPECT_FALSE(throttle.shouldDispatch(hashReport(Phase::fullHashing, 10, 1000), 0.15, 0.015));
    const auto flushed = throttle.consumePendingForDispatch();
    ASSERT_TRUE(flushed);
    EXPECT_EQ(flushed->completed, 10);
    EXPECT_FALSE(throttle.consumePendingForDispatch());
    // Measured from 0.010 now: 0.024 is a step of 0.014.
    EXPECT_FALSE(throttle.shouldDispatch(hashReport(Phase::fullHashing, 24, 1000), 0.15, 0.015));
    // 0.025 minus the flushed 0.010 is exactly 0.015, which is enough.
    EXPECT_TRUE(throttle.shouldDispatch(hashReport(Phase::fullHashing, 25, 1000), 0.15, 0.015));
}

TEST(PipelineProgressThrottler, FractionIsCappedAndZeroWithoutTotal) {
    // 12 of 10 gives 1.2, which is capped to 1.0; with a total of 0 the fraction is 0; 1/4 is
    // exact in binary, so an exact comparison holds.
    EXPECT_EQ(pipelineFraction(hashReport(PipelineProgress::Phase::fullHashing, 12, 10)), 1.0);
    EXPECT_EQ(pipelineFraction(hashReport(PipelineProgress::Phase::fullHashing, 5, 0)), 0.0);
    EXPECT_EQ(pipelineFraction(hashReport(PipelineProgress::Phase::fullHashing, 1, 4)), 0.25);
}

// Producers and a flusher at once: every report is let through, flushed once,
// or replaced while pending; never two of these.
TEST(EnumerationProgressThrottler, EveryReportIsAccountedForUnderContention) {
    constexpr int kProducers = 4;
    constexpr std::int64_t kReports = 100000;
    std::atomic<std::int64_t> ticks{0};
    // Every clock read adds one microsecond across all threads, so the 0.0005 s interval spans 500
    // reads and time moves only as calls are made.
    EnumerationProgressThrottler throttle([&] { return static_cast<double>(ticks.fetch_add(1)) * 1e-6; });

    // Each producer writes only its own slot, so the result vectors need no lock; only this thread
    // writes flushed.
    std::vector<std::vector<std::int64_t>> dispatched(kProducers), held(kProducers);
    std::vector<std::int64_t> flushed;
    std::atomic<int> running{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (std::int64_t i = 0; i < kReports; ++i) {
                // Identifiers are unique across producers: producer p covers p*100000 up to
                // p*100000+99999.
                const std::int64_t id = p * kReports + i;
                (throttle.shouldDispatch(walkReport(id), 0.0005) ? dispatched[p] : held[p]).push_back(id);
            }
            running.fetch_sub(1);
        });
    }
    // Flushes race the producers while they run; the flush after joining picks up any report still
    // held at the end.
    while (running.load() > 0)
        if (auto report = throttle.consumePendingForDispatch()) flushed.push_back(report->enumeratedCount);
    for (auto& producer : producers) producer.join();
    if (auto report = throttle.consumePendingForDispatch()) flushed.push_back(report->enumeratedCount);

    std::set<std::int64_t> dispatchedIDs, heldIDs;
    for (int p = 0; p < kProducers; ++p) {
        dispatchedIDs.insert(dispatched[p].begin(), dispatched[p].end());
        heldIDs.insert(held[p].begin(), held[p].end());
    }
    const std::set<std::int64_t> flushedIDs(flushed.begin(), flushed.end());
    // A held report that is flushed is then gone, so the same identifier must never come back
    // twice.
    EXPECT_EQ(flushedIDs.size(), flushed.size()) << "a held report was flushed twice";
    for (std::int64_t id : flushed) EXPECT_TRUE(heldIDs.count(id)) << id << " flushed without being held";
    for (std::int64_t id : dispatchedIDs) ASSERT_FALSE(heldIDs.count(id)) << id << " both let through and held";
    // Held but never flushed means replaced while pending; this subtraction relies on every
    // flushed identifier also being held, which is checked above.
    const std::size_t superseded = heldIDs.size() - flushedIDs.size();
    EXPECT_EQ(dispatchedIDs.size() + flushedIDs.size() + superseded, static_cast<std::size_t>(kProducers * kReports));
    // Both outcomes must occur, or the test would not exercise the race between letting through
    // and holding.
    EXPECT_GT(dispatchedIDs.size(), 0u);
    EXPECT_GT(heldIDs.size(), 0u);
}

TEST(PipelineProgressThrottler, EveryReportIsAccountedForUnderContention) {
    constexpr int kProducers = 4;
    constexpr std::int64_t kReports = 100000;
    std::atomic<std::int64_t> ticks{0};
    PipelineProgressThrottler throttle([&] { return static_cast<double>(ticks.fetch_add(1)) * 1e-6; });

    std::vector<std::vector<std::int64_t>> dispatched(kProducers), held(kProducers);
    std::vector<std::int64_t> flushed;
    std::atomic<int> running{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (std::int64_t i = 0; i < kReports; ++i) {
                const std::int64_t id = p * kReports + i;
                // completed is the identifier and the total is 400000, so the fraction rises as
                // identifiers grow; the check counts outcomes and does not depend on timing.
                auto report = hashReport(PipelineProgress::Phase::fullHashing, id, kProducers * kReports);
                (throttle.shouldDispatch(report, 0.0005, 0.015) ? dispatched[p] : held[p]).push_back(id);
            }
            running.fetch_sub(1);
        });
    }
    while (running.load() > 0)
        if (auto report = throttle.consumePendingForDispatch()) flushed.push_back(report->completed);
    for (auto& producer : producers) producer.join();
    if (auto report = throttle.consumePendingForDispatch()) flushed.push_back(report->completed);

    std::set<std::int64_t> heldIDs;
    std::size_t dispatchedCount = 0;
    for (int p = 0; p < kProducers; ++p) {
        heldIDs.insert(held[p].begin(), held[p].end());
        dispatchedCount += dispatched[p].size();
        // held[p] was filled in increasing order of i, so it is sorted and binary_search is valid
        // on it.
        for (std::int64_t id : dispatched[p]) ASSERT_FALSE(std::binary_search(held[p].begin(), held[p].end(), id));
    }
    const std::set<std::int64_t> flushedIDs(flushed.begin(), flushed.end());
    EXPECT_EQ(flushedIDs.size(), flushed.size());
    for (std::int64_t id : flushed) EXPECT_TRUE(heldIDs.count(id));
    // As in the enumeration test, each report ends up let through, flushed once, or replaced while
    // held, so the three counts add up to 400000.
    const std::size_t superseded = heldIDs.size() - flushedIDs.size();
    EXPECT_EQ(dispatchedCount + flushedIDs.size() + superseded, static_cast<std::size_t>(kProducers * kReports));
}

}  // namespace
}  // namespace dorvane
