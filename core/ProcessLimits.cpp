/*
 * Reads limits on how much of the machine the process may use. It lifts the soft open-file limit
 * to the hard one and derives a processor cap from the CPU quotas of the process's control groups,
 * version 1 or 2, found through /proc/self/cgroup and /proc/self/mountinfo. It also turns two
 * snapshots of /proc/stat, restricted to the processors in the affinity mask, into an estimate of
 * idle processors. usableProcessors combines hardware concurrency, the affinity mask and the
 * control-group cap, taking the smallest. Every parse returns no value instead of failing on text
 * it does not understand.
 */
#include "ProcessLimits.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

#include "MountTable.h"
#include "RegularFile.h"

namespace dorvane {

namespace {

// Files of /proc and of control groups are a few kilobytes; anything past
// this is not theirs.
constexpr std::size_t kMaxSystemFileBytes = std::size_t{4} << 20;

// The text of such a file (they report a size of 0, so it is read to its
// end); none when it cannot be read.
std::optional<std::string> readSmallFile(const std::string& path) {
    RegularFileRead read = readRegularFile(path, kMaxSystemFileBytes);
    if (!read) return std::nullopt;
    return std::move(read.bytes);
}

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        // Empty pieces between adjacent separators are dropped, so split("a,,b", ",") gives "a"
        // and "b". The loop runs while start <= size so a final piece is taken, and stops once
        // start passes the end.
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool listHas(std::string_view commaList, std::string_view item) {
    const auto items = split(commaList, ",");
    return std::find(items.begin(), items.end(), item) != items.end();
}

std::optional<std::int64_t> number(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number; "12x" or an empty string gives none.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// quota / period rounded up, at least 1; none without a positive quota.
std::optional<std::size_t> processorsOf(std::optional<std::int64_t> quota, std::optional<std::int64_t> period) {
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    // Rounds up: quota 150000 with period 100000 gives (150000 + 99999) / 100000 = 2 processors.
    return static_cast<std::size_t>(std::max<std::int64_t>((*quota + *period - 1) / *period, 1));
}

std::optional<std::int64_t> numberIn(const std::string& path) {
    const auto text = readSmallFile(path);
    if (!text) return std::nullopt;
    const auto words = split(*text, " \t\n");
    // Exactly one word is accepted, so a file holding several values gives none.
    return words.size() == 1 ? number(words[0]) : std::nullopt;
}

// The cap of one group's own folder.
std::optional<std::size_t> groupCap(const std::string& folder, bool version2) {
    // Version 1 keeps quota and period in two files, and a non-positive quota gives no cap.
    // Version 2's cpu.max holds "QUOTA PERIOD", with "max" for no quota; for example, "200000
    // 100000" gives 2.
    if (!version2) return processorsOf(numberIn(folder + "/cpu.cfs_quota_us"), numberIn(folder + "/cpu.cfs_period_us"));
    const auto text = readSmallFile(folder + "/cpu.max");
    if (!text) return std::nullopt;
    const auto words = split(*text, " \t\n");
    if (words.size() != 2 || words[0] == "max") return std::nullopt;
    return processorsOf(number(words[0]), number(words[1]));
}

// The smallest cap of the group at `mountPoint` + `below` and of each of its
// parents up to the mount point.
std::optional<std::size_t> smallestCapAlong(const std::string& mountPoint, std::string below, bool version2) {
    std::optional<std::size_t> smallest;
    for (;;) {
        // A folder without readable limits is passed over and the climb goes on.
        if (const auto cap = groupCap(mountPoint + below, version2)) smallest = std::min(smallest.value_or(*cap), *cap);
        if (below.empty() || below == "/") return smallest;
        // Climbs one component at a time: "/a/b" becomes "/a", then "", which checks the mount
        // point itself and ends the loop. A below of "/" ends after checking mountPoint + "/".
        below.erase(below.rfind('/'));
    }
}

}  // namespace

unsigned long raiseOpenFileLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    // Only the soft limit is raised, to the hard limit. If setrlimit refuses, the old soft value
    // is reported. Returns 0 when the limits cannot be read.
    if (limit.rlim_cur < limit.rlim_max) {
        const rlim_t previous = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = previous;
    }
    return static_cast<unsigned long>(limit.rlim_cur);
}

std::optional<std::size_t> cgroupProcessorLimit(const std::string& root) {
    const auto groups = readSmallFile(root + "/proc/self/cgroup");
    const auto mounts = readSmallFile(root + "/proc/self/mountinfo");
    if (!groups || !mounts) return std::nullopt;

    // Lines "ID:CONTROLLERS:PATH"; version 2's is "0::PATH".
    std::optional<std::string> cpuGroup, unifiedGroup;
    for (const std::string_view line : split(*groups, "\n")) {
        const std::size_t first = line.find(':');
        // A line with fewer than two colons is skipped; the path after the second colon may itself
        // hold colons.
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        // Version 2 is the line with ID 0 and an empty controller list. A version 1 list such as
        // "cpu,cpuacct" is matched item by item through listHas.
        if (line.substr(0, first) == "0" && controllers.empty())
            unifiedGroup = path;
        else if (listHas(controllers, "cpu"))
            cpuGroup = path;
    }

    // Lines "ID PARENT DEVICE ROOT MOUNTPOINT OPTIONS [TAGS...] - TYPE SOURCE SUPEROPTIONS".
    std::optional<std::size_t> limit;
    for (const std::string_view line : split(*mounts, "\n")) {
        const auto fields = split(line, " ");
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        // The line needs the six fixed fields before "-" and the type, source and super options
        // after it. dash[3] is the super options, where version 1 lists its controllers.
        if (dash - fields.begin() < 6 || fields.end() - dash < 4) continue;
        const bool version2 = dash[1] == "cgroup2";
        const bool cpuVersion1 = dash[1] == "cgroup" && listHas(dash[3], "cpu");
        const std::optional<std::string>& group = version2 ? unifiedGroup : cpuGroup;
        if ((!version2 && !cpuVersion1) || !group) continue;
        // The mount shows the hierarchy from its root down; a group outside
        // it, or not named by an absolute path without "..", has no folder here.
        const std::string mountRoot = decodeMountInfoField(fields[3]);
        // Appending "/" lets a trailing "/.." be caught as well.
        if (!group->starts_with('/') || (*group + "/").find("/../") != std::string::npos) continue;
        std::string below;
        // The group path is made relative to what the mount shows: with mount root "/user.slice",
        // the group "/user.slice/x" becomes "/x". A group outside the mount root is skipped.
        if (mountRoot == "/")
            below = *group;
        else if (group->starts_with(mountRoot) &&
                 (group->size() == mountRoot.size() || (*group)[mountRoot.size()] == '/'))
            below = group->substr(mountRoot.size());
        else
            continue;
        if (const auto cap = smallestCapAlong(root + decodeMountInfoField(fields[4]), below, version2))
            limit = std::min(limit.value_or(*cap), *cap);
    }
    return limit;
}

std::optional<ProcessorTimes> processorTimes(std::string_view procStat, const cpu_set_t& mask) {
    // Lines "cpuN user nice system idle iowait irq softirq steal guest
    // guest_nice"; guest time is counted in user time already.
    ProcessorTimes times;
    for (const std::string_view line : split(procStat, "\n")) {
        const auto words = split(line, " ");
        // The aggregate "cpu" line has nothing after "cpu", so number() fails and the line is
        // skipped. Only processors in the mask are counted.
        if (words.size() < 5 || !words[0].starts_with("cpu")) continue;
        const auto cpu = number(words[0].substr(3));
        if (!cpu || *cpu < 0 || *cpu >= CPU_SETSIZE || !CPU_ISSET(static_cast<int>(*cpu), &mask)) continue;
        // Words 1 to 8 run from user through steal, and idle time is words 4 and 5, idle and
        // iowait. Unparsable or negative values are left out.
        for (std::size_t i = 1; i < words.size() && i <= 8; ++i) {
            const auto ticks = number(words[i]);
            if (!ticks || *ticks < 0) continue;
            times.total += static_cast<std::uint64_t>(*ticks);
            if (i == 4 || i == 5) times.idle += static_cast<std::uint64_t>(*ticks);
        }
        ++times.processors;
    }
    // When no line names an allowed processor, there is no result.
    if (times.processors == 0) return std::nullopt;
    return times;
}

std::optional<ProcessorTimes> readProcessorTimes() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (::sched_getaffinity(0, sizeof mask, &mask) != 0) return std::nullopt;
    const auto text = readSmallFile("/proc/stat");
    if (!text) return std::nullopt;
    return processorTimes(*text, mask);
}

std::optional<double> idleProcessors(const ProcessorTimes& before, const ProcessorTimes& after) {
    // Time must have passed and idle must not have gone backwards. With a total delta of 400
    // ticks, an idle delta of 100 and 4 processors, the share is 0.25 and the result is 1.0 idle
    // processor.
    if (after.total <= before.total || after.idle < before.idle) return std::nullopt;
    const double share =
        static_cast<double>(after.idle - before.idle) / static_cast<double>(after.total - before.total);
    return static_cast<double>(after.processors) * std::min(share, 1.0);
}

std::size_t usableProcessors() {
    // hardware_concurrency may report 0, hence the floor of 1. The affinity count, when available,
    // replaces it, and a control-group cap can only lower it.
    std::size_t processors = std::max(std::thread::hardware_concurrency(), 1u);
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        processors = static_cast<std::size_t>(std::max(CPU_COUNT(&set), 1));
    // An empty root reads the live /proc.
    if (const auto cap = cgroupProcessorLimit("")) processors = std::min(processors, *cap);
    return processors;
}

}  // namespace dorvane
