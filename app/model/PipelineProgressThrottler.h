#pragma once
// Decides which pipeline reports reach the main thread: a new phase, the
// finished report, a fraction step of at least `minFractionDelta`, or
// `minInterval` seconds since the last one let through. A report held back
// is kept (the latest replaces any earlier one) for the flush after the run.
//
// Thread-safe, one lock for all four fields; the time is read before it.
#include <mutex>
#include <optional>

#include "PipelineProgress.h"
#include "UptimeClock.h"

namespace dorvane {

// completed / total capped at 1.0 when total is at least 1, else 0.
double pipelineFraction(const PipelineProgress& progress);

class PipelineProgressThrottler {
public:
    explicit PipelineProgressThrottler(UptimeClock clock = &systemUptimeSeconds) : clock_(std::move(clock)) {}

    bool shouldDispatch(const PipelineProgress& progress, double minInterval, double minFractionDelta);
    // The report held back, if any; taking it counts as a dispatch.
    std::optional<PipelineProgress> consumePendingForDispatch();

private:
    void markDispatched(const PipelineProgress& progress, double now);

    UptimeClock clock_;
    std::mutex mutex_;
    // All guarded by mutex_.
    double lastDispatchUptime_ = 0;
    PipelineProgress::Phase lastPhase_ = PipelineProgress::Phase::idle;
    double lastFraction_ = 0;
    std::optional<PipelineProgress> pendingProgress_;
};

}  // namespace dorvane
