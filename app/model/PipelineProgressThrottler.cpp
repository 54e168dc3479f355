/*
 * Throttles progress reports. shouldDispatch either lets a report through or parks it as pending,
 * and consumePendingForDispatch hands the parked one out later. Both record what passed through
 * markDispatched, and later decisions compare against that record.
 */
#include "PipelineProgressThrottler.h"

#include <algorithm>

namespace dorvane {

double pipelineFraction(const PipelineProgress& progress) {
    if (progress.total < 1) return 0;
    return std::min(1.0, static_cast<double>(progress.completed) / static_cast<double>(progress.total));
}

bool PipelineProgressThrottler::shouldDispatch(const PipelineProgress& progress, double minInterval,
                                               double minFractionDelta) {
    const double now = clock_();
    std::lock_guard lock(mutex_);
    const double fraction = pipelineFraction(progress);
    // With minFractionDelta 0.05 and 0.30 last sent, 0.34 is held back unless minInterval has
    // passed, and 0.35 goes through. lastPhase_ starts at idle, so the first report of any other
    // phase always passes.
    if (progress.phase == PipelineProgress::Phase::finished || progress.phase != lastPhase_ ||
        fraction - lastFraction_ >= minFractionDelta || now - lastDispatchUptime_ >= minInterval) {
        pendingProgress_.reset();
        markDispatched(progress, now);
        return true;
    }
    pendingProgress_ = progress;
    return false;
}

std::optional<PipelineProgress> PipelineProgressThrottler::consumePendingForDispatch() {
    const double now = clock_();
    std::lock_guard lock(mutex_);
    // Moving out of an optional leaves it engaged, so the reset is what marks nothing pending.
    std::optional<PipelineProgress> pending = std::move(pendingProgress_);
    pendingProgress_.reset();
    if (pending) markDispatched(*pending, now);
    return pending;
}

void PipelineProgressThrottler::markDispatched(const PipelineProgress& progress, double now) {
    lastDispatchUptime_ = now;
    lastPhase_ = progress.phase;
    lastFraction_ = pipelineFraction(progress);
}

}  // namespace dorvane
