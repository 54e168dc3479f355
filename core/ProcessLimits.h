#pragma once
// Limits of the running process: what both programs set once at start, and
// how many processors its work may keep busy at once.
#include <sched.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

// Raises the soft limit on open descriptors (RLIMIT_NOFILE) to the hard
// limit, so that reading many files side by side is bounded by what the
// system allows rather than by a low default. Returns the soft limit now in
// force (0 when it cannot be read). Never fails: a refusal leaves the limit
// as it was.
unsigned long raiseOpenFileLimit();

// Processors this process may keep busy at once: those of its affinity mask,
// fewer when its control groups cap its processor time
// (cgroupProcessorLimit("")). At least 1. Reads the system each call.
std::size_t usableProcessors();

// The processors' worth of time the control groups of the process grant it,
// from the files below `root` ("" for this system, a scratch folder in
// tests): its groups from root/proc/self/cgroup, where they are mounted
// from root/proc/self/mountinfo, then each group's cap and those of its
// parents up to the mount (version 2: cpu.max "QUOTA PERIOD" or "max
// PERIOD"; version 1, the hierarchy with the cpu controller:
// cpu.cfs_quota_us, -1 for none, over cpu.cfs_period_us). The smallest
// quota / period, rounded up and at least 1; none when no group sets a cap
// or the files cannot be read.
std::optional<std::size_t> cgroupProcessorLimit(const std::string& root);

// Time the kernel counts for some processors since boot, in its ticks.
struct ProcessorTimes {
    std::uint64_t idle = 0;   // idle or waiting for I/O
    std::uint64_t total = 0;  // in every state, time stolen by a hypervisor included
    std::size_t processors = 0;
};

// The sums of the "cpuN" lines of a /proc/stat text whose N is in `mask`;
// none when there is no such line.
std::optional<ProcessorTimes> processorTimes(std::string_view procStat, const cpu_set_t& mask);

// The times of the processors of this process's affinity mask, read from
// /proc/stat now; none when it cannot be read.
std::optional<ProcessorTimes> readProcessorTimes();

// Processors' worth of idle time between two readings of the same
// processors: their number times the idle share of the time that passed;
// none when no time passed.
std::optional<double> idleProcessors(const ProcessorTimes& before, const ProcessorTimes& after);

}  // namespace dorvane
