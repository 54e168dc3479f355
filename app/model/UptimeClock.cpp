/*
 * Reads CLOCK_MONOTONIC as seconds plus nanoseconds divided by 1e9: for example, 5 s and
 * 250,000,000 ns give 5.25.
 */
#include "UptimeClock.h"

#include <ctime>

namespace dorvane {

double systemUptimeSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace dorvane
