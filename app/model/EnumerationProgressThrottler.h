#pragma once
// Decides which enumeration reports reach the main thread: at most one per
// interval, and always the report that ends pass two. A report held back is
// kept (the latest replaces any earlier one) until the next one is let
// through or the scan flushes it after the walk.
//
// Thread-safe: the walk calls shouldDispatch() while the scan's own thread
// may flush. One lock guards both fields; the time is read before taking it,
// so waiting for the lock counts as elapsed time.
#include <mutex>
#include <optional>

#include "FileEnumerator.h"
#include "UptimeClock.h"

namespace dorvane {

class EnumerationProgressThrottler {
public:
    explicit EnumerationProgressThrottler(UptimeClock clock = &systemUptimeSeconds) : clock_(std::move(clock)) {}

    // True when the report should be published now; false when it was kept
    // as the pending one.
    bool shouldDispatch(const EnumerationProgress& progress, double minInterval);
    // The report held back, if any; taking it counts as a dispatch.
    std::optional<EnumerationProgress> consumePendingForDispatch();

private:
    UptimeClock clock_;
    std::mutex mutex_;
    double lastDispatchUptime_ = 0;                     // guarded by mutex_
    std::optional<EnumerationProgress> pendingProgress_;  // guarded by mutex_
};

}  // namespace dorvane
