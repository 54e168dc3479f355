/*
 * A report either goes through now, dropping any held one, or becomes the held one.
 * consumePendingForDispatch hands the held report over and restarts the interval.
 */
#include "EnumerationProgressThrottler.h"

namespace dorvane {

bool EnumerationProgressThrottler::shouldDispatch(const EnumerationProgress& progress, double minInterval) {
    const double now = clock_();
    std::lock_guard lock(mutex_);
    // The report that brings pass two to a fraction of 1.0 or more always goes through, so the
    // final fraction is never held back by the interval.
    const bool endsPassTwo = progress.pass == EnumerationProgress::Pass::second && progress.passFraction &&
                             *progress.passFraction >= 1.0;
    if (endsPassTwo || now - lastDispatchUptime_ >= minInterval) {
        pendingProgress_.reset();
        lastDispatchUptime_ = now;
        return true;
    }
    pendingProgress_ = progress;
    return false;
}

std::optional<EnumerationProgress> EnumerationProgressThrottler::consumePendingForDispatch() {
    const double now = clock_();
    std::lock_guard lock(mutex_);
    std::optional<EnumerationProgress> pending = std::move(pendingProgress_);
    pendingProgress_.reset();
    if (pending) lastDispatchUptime_ = now;
    return pending;
}

}  // namespace dorvane
