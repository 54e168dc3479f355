#pragma once
// Seconds of monotonic system time: what the progress throttles and the
// memory sampling measure intervals with. Unaffected by changes of the wall
// clock. Injectable so tests can step time by hand.
#include <functional>

namespace dorvane {

using UptimeClock = std::function<double()>;

// CLOCK_MONOTONIC in seconds. Thread-safe.
double systemUptimeSeconds();

}  // namespace dorvane
