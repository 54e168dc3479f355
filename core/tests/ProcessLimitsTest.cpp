/*
 * Tests three process-limit readers against texts the tests build themselves. The cgroup test
 * writes each case's mountinfo, group list and cap files under a fresh scratch folder, then passes
 * that folder as the root to `cgroupProcessorLimit`. The affinity test pins a child process to one
 * allowed processor and reads `usableProcessors` there, so the test process keeps its own mask.
 * The idle test parses two `/proc/stat`-style samples through `processorTimes` under a mask and
 * compares the `idleProcessors` result with sums worked from the per-processor lines.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "PipelineFixtures.h"
#include "ProcessLimits.h"

using namespace dorvane;

namespace {

// A mountinfo line of a control group hierarchy: its root, its mount point
// and type, with the super options that name its controllers.
std::string mountLine(const std::string& root, const std::string& point, const std::string& type,
                      const std::string& options) {
    // Fields: mount id, parent id, device, root, mount point, per-mount options, one optional
    // field, the "-" separator, then type, source (the type again here) and super options; for v1
    // the super options carry the controller names, as "rw,cpu,cpuacct".
    return "35 24 0:30 " + root + " " + point + " rw,nosuid,nodev,noexec,relatime shared:9 - " + type + " " + type +
           " " + options + "\n";
}

// A proc mount placed before the cgroup line in the first case, which still yields its cap of 2.
const std::string kProcMounts = "22 1 0:21 / /proc rw,relatime - proc proc rw\n";

struct CgroupCase {
    const char* name;
    std::map<std::string, std::string> files;  // relative to the scratch root
    // Empty means the reader is expected to find no cap.
    std::optional<std::size_t> limit;
};

}  // namespace

TEST(ProcessLimitsTest, CgroupProcessorLimitReadsTheSmallestCapAlongTheGroupsPath) {
    const std::string v2 = mountLine("/", "/sys/fs/cgroup", "cgroup2", "rw,nsdelegate");
    // Expected limits are quota over period, rounded up, taking the smallest along the path:
    // 200000/100000 gives 2; a parent's 150000/100000 gives 1.5, so 2; a leaf at 0.5 under a
    // parent at 4 gives 1; v1 300000/100000 gives 3; and the hybrid case's 100000/50000 gives 2.
    const CgroupCase cases[] = {
        {"v2 own group capped at two",
         {{"proc/self/cgroup", "0::/\n"}, {"proc/self/mountinfo", kProcMounts + v2},
          {"sys/fs/cgroup/cpu.max", "200000 100000\n"}},
         2},
        {"v2 without a cap",
         {{"proc/self/cgroup", "0::/\n"}, {"proc/self/mountinfo", v2}, {"sys/fs/cgroup/cpu.max", "max 100000\n"}},
         std::nullopt},
        {"v2 a parent's cap of 1.5 rounds up to 2",
         {{"proc/self/cgroup", "0::/user.slice/app.scope\n"}, {"proc/self/mountinfo", v2},
          {"sys/fs/cgroup/user.slice/app.scope/cpu.max", "max 100000\n"},
          {"sys/fs/cgroup/user.slice/cpu.max", "150000 100000\n"}},
         2},
        {"v2 the leaf's cap below its parent's",
         {{"proc/self/cgroup", "0::/a/b\n"}, {"proc/self/mountinfo", v2},
          {"sys/fs/cgroup/a/b/cpu.max", "50000 100000\n"}, {"sys/fs/cgroup/a/cpu.max", "400000 100000\n"}},
         1},
        {"v2 a group outside the mounted part",
         {{"proc/self/cgroup", "0::/other\n"},
          {"proc/self/mountinfo", mountLine("/mine", "/sys/fs/cgroup", "cgroup2", "rw")},
          {"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
         std::nullopt},
        {"v2 mount point with a space",
         {{"proc/self/cgroup", "0::/\n"},
          {"proc/self/mountinfo", mountLine("/", "/sys/fs/cg\\040roup", "cgroup2", "rw")},
          {"sys/fs/cg roup/cpu.max", "300000 100000\n"}},
         3},
        {"v1 container whose group is the mount's root",
         {{"proc/self/cgroup", "5:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n"},
          {"proc/self/mountinfo",
           mountLine("/docker/abc", "/sys/fs/cgroup/cpu,cpuacct", "cgroup", "rw,cpu,cpuacct")},
          {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "300000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1 quota -1 is no cap",
         {{"proc/self/cgroup", "4:cpu:/\n"},
          {"proc/self/mountinfo", mountLine("/", "/sys/fs/cgroup/cpu", "cgroup", "rw,cpu")},
          {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n"}, {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"hybrid: the cpu controller on v1, none on v2",
         {{"proc/self/cgroup", "4:cpu:/job\n0::/job\n"},
          {"proc/self/mountinfo", mountLine("/", "/sys/fs/cgroup/cpu", "cgroup", "rw,cpu") +
                                      mountLine("/", "/sys/fs/cgroup/unified", "cgroup2", "rw")},
          {"sys/fs/cgroup/cpu/job/cpu.cfs_quota_us", "100000\n"},
          {"sys/fs/cgroup/cpu/job/cpu.cfs_period_us", "50000\n"}},
         2},
        {"v1 cpuset is not the cpu controller",
         {{"proc/self/cgroup", "3:cpuset:/\n"},
          {"proc/self/mountinfo", mountLine("/", "/sys/fs/cgroup/cpuset", "cgroup", "rw,cpuset")},
          {"sys/fs/cgroup/cpuset/cpu.cfs_quota_us", "100000\n"},
          {"sys/fs/cgroup/cpuset/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"v2 a group path that is not absolute",
         {{"proc/self/cgroup", "0::job\n"}, {"proc/self/mountinfo", v2}, {"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
         std::nullopt},
        {"unreadable group list", {{"proc/self/mountinfo", v2}, {"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
         std::nullopt},
    };
    for (const CgroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case, so no case sees another's files.
        const dorvane::testing::ScratchFolder scratch;
        for (const auto& [path, text] : c.files) {
            std::filesystem::create_directories(std::filesystem::path(scratch.path(path)).parent_path());
            // Binary mode writes each text byte for byte.
            std::ofstream(scratch.path(path), std::ios::binary) << text;
        }
        // `scratch.path("")` ends in "/"; dropping that character passes the folder itself as the
        // root.
        std::string root = scratch.path("");
        root.pop_back();  // the trailing "/"
        EXPECT_EQ(cgroupProcessorLimit(root), c.limit);
    }
}

TEST(ProcessLimitsTest, UsableProcessorsFollowTheAffinityMask) {
    // The lambda returns its outcome as text, so either failure message fails the comparison with
    // "1" and shows why.
    const std::string outcome = dorvane::testing::inChildProcess([] {
        cpu_set_t allowed, one;
        CPU_ZERO(&one);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::string("sched_getaffinity failed");
        int first = 0;
        while (!CPU_ISSET(first, &allowed)) ++first;
        CPU_SET(first, &one);
        // After this call the mask holds one processor, so `usableProcessors` must report 1 rather
        // than the machine's count.
        if (::sched_setaffinity(0, sizeof one, &one) != 0) return std::string("sched_setaffinity failed");
        return std::to_string(usableProcessors());
    });
    EXPECT_EQ(outcome, "1");
}

TEST(ProcessLimitsTest, IdleProcessorsCountOnlyTheProcessorsOfTheMask) {
    // cpuN user nice system idle iowait irq softirq steal guest guest_nice
    const std::string before =
        "cpu  400 0 100 500 0 0 0 0 0 0\n"
        "cpu0 100 0 25 75 0 0 0 0 0 0\n"
        "cpu1 100 0 25 75 0 0 0 0 0 0\n"
        "cpu2 100 0 25 175 0 0 0 0 0 0\n"
        "cpu3 100 0 25 175 0 0 0 0 0 0\n"
        "intr 12345 0 0\n";
    // Over 100 ticks each: cpu0 busy throughout, cpu1 idle 60 and waiting
    // for I/O 20, cpu2 idle throughout (guest time counted in user time
    // already), cpu3 stolen 50 and idle 50.
    const std::string after =
        "cpu  800 0 100 730 20 0 0 50 40 0\n"
        "cpu0 200 0 25 75 0 0 0 0 0 0\n"
        "cpu1 120 0 25 135 20 0 0 0 40 0\n"
        "cpu2 100 0 25 275 0 0 0 0 0 0\n"
        "cpu3 100 0 25 225 0 0 0 50 0 0\n";
    // Builds a `cpu_set_t` holding just the listed processors.
    const auto mask = [](std::initializer_list<int> cpus) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : cpus) CPU_SET(cpu, &set);
        return set;
    };
    const struct {
        std::initializer_list<int> cpus;
        std::optional<double> idle;
    } cases[] = {
        {{0}, 0.0}, {{1}, 0.8}, {{0, 1}, 0.8}, {{0, 1, 2, 3}, 2.3}, {{2, 3}, 1.5}, {{7}, std::nullopt},
    };
    for (const auto& c : cases) {
        const cpu_set_t set = mask(c.cpus);
        const auto first = processorTimes(before, set);
        const auto second = processorTimes(after, set);
        // A mask naming a processor absent from the text must give no times for both samples
        // alike.
        ASSERT_EQ(first.has_value(), c.idle.has_value());
        if (!first) continue;
        const std::optional<double> idle = idleProcessors(*first, *second);
        ASSERT_TRUE(idle);
        EXPECT_NEAR(*idle, *c.idle, 1e-9) << "processors " << first->processors;
    }
    const cpu_set_t one = mask({0});
    // Two identical samples have no elapsed ticks, so no idle share can be worked out and none is
    // returned.
    EXPECT_EQ(idleProcessors(*processorTimes(before, one), *processorTimes(before, one)), std::nullopt);
}
