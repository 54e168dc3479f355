/*
 * Checks `ProcMemoryProbe` against files written into a temporary directory, in place of meminfo,
 * the process status, the cgroup list and the cgroup filesystem root. Physical memory is MemTotal
 * in kB times 1024, capped by the smallest memory limit found along the process's cgroup path.
 * Version 2 paths read memory.max, where "max" means no limit. Version 1 paths read
 * memory.limit_in_bytes under the memory controller's folder. A snapshot takes VmRSS as resident
 * bytes and RssAnon plus VmSwap as the footprint, which is absent when either is missing.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "MemoryProbe.h"

namespace dorvane {
namespace {

class MemoryProbeFixture : public ::testing::Test {
protected:
    std::string path(const std::string& relative) const { return dir.path().toStdString() + "/" + relative; }
    void write(const std::string& relative, const std::string& text) {
        // Cgroup limits sit in nested folders, so parent folders are created first.
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        // The temporary stream is flushed and closed at the end of the statement, before any probe
        // reads the file.
        std::ofstream(path(relative)) << text;
    }
    ProcMemoryProbe probe() const {
        // The argument order is meminfo, status, cgroup list, then the cgroup filesystem root.
        return ProcMemoryProbe({path("meminfo"), path("status"), path("cgroup"), path("sys")});
    }
    QTemporaryDir dir;
};

TEST_F(MemoryProbeFixture, PhysicalMemoryIsMemTotalCappedByTheSmallestCgroupLimit) {
    write("meminfo", "MemFree:  100 kB\nMemTotal:       16384000 kB\nSwapTotal: 0 kB\n");
    // Only the MemTotal line counts: 16384000 kB × 1024 = 16,777,216,000 bytes.
    EXPECT_EQ(probe().physicalMemoryBytes(), 16384000ull * 1024);

    // "0::" marks the unified hierarchy. Limits are read at the root, at user.slice and at
    // app.scope, and the smallest one wins: 4 GiB here, since "max" sets no cap.
    write("cgroup", "0::/user.slice/app.scope\n");
    write("sys/memory.max", "max\n");
    write("sys/user.slice/memory.max", "4294967296\n");
    write("sys/user.slice/app.scope/memory.max", "max\n");
    EXPECT_EQ(probe().cgroupMemoryLimit(), 4294967296ull);
    EXPECT_EQ(probe().physicalMemoryBytes(), 4294967296ull);

    // A tighter limit deeper in the path replaces the one above: 2 GiB.
    write("sys/user.slice/app.scope/memory.max", "2147483648\n");
    EXPECT_EQ(probe().physicalMemoryBytes(), 2147483648ull);
}

TEST_F(MemoryProbeFixture, ContainerRootLimitAppliesWithoutACgroupFile) {
    write("meminfo", "MemTotal: 33554432 kB\n");
    // With no cgroup file, the root's memory.max still caps the 32 GiB MemTotal at 8 GiB.
    write("sys/memory.max", "8589934592\n");
    EXPECT_EQ(probe().physicalMemoryBytes(), 8589934592ull);
    write("sys/memory.max", "max\n");
    EXPECT_EQ(probe().physicalMemoryBytes(), 33554432ull * 1024);
}

TEST_F(MemoryProbeFixture, VersionOneMemoryControllerLimitApplies) {
    write("meminfo", "MemTotal: 33554432 kB\n");
    // Only the line whose controller list includes "memory" gives the path, /jobs/build; the other
    // lines are ignored.
    write("cgroup", "9:name=systemd:/\n4:cpu,memory:/jobs/build\n1:cpu:/\n0::/\n");
    write("sys/memory/memory.limit_in_bytes", "9223372036854771712\n");  // unlimited
    write("sys/memory/jobs/build/memory.limit_in_bytes", "6442450944\n");
    EXPECT_EQ(probe().physicalMemoryBytes(), 6442450944ull);
    write("sys/memory/jobs/build/memory.limit_in_bytes", "9223372036854771712\n");
    // When both the root and the leaf hold the value marked unlimited, the result falls back to
    // MemTotal: 34,359,738,368 bytes.
    EXPECT_EQ(probe().physicalMemoryBytes(), 33554432ull * 1024);
}

TEST_F(MemoryProbeFixture, NothingReadableGivesNoMemory) {
    EXPECT_FALSE(probe().physicalMemoryBytes());
    // A MemTotal that is not a number gives no value, just as a missing file does.
    write("meminfo", "MemTotal: lots kB\n");
    EXPECT_FALSE(probe().physicalMemoryBytes());
}

TEST_F(MemoryProbeFixture, SnapshotReadsResidentAndFootprint) {
    write("status", "Name:\tdorvane\nVmRSS:\t  20480 kB\nRssAnon:\t   10240 kB\nRssFile:\t 9000 kB\nVmSwap:\t    512 kB\n");
    auto snapshot = probe().snapshot();
    EXPECT_EQ(snapshot.residentBytes, 20480ull * 1024);
    // RssFile is ignored: (10240 + 512) × 1024 = 10,999,808.
    EXPECT_EQ(snapshot.footprintBytes, (10240ull + 512) * 1024);

    write("status", "VmRSS:\t  20480 kB\nRssAnon:\t   10240 kB\n");  // no swap line
    snapshot = probe().snapshot();
    EXPECT_EQ(snapshot.residentBytes, 20480ull * 1024);
    // Without a VmSwap line there is no footprint, even though RssAnon is present.
    EXPECT_FALSE(snapshot.footprintBytes);

    std::filesystem::remove(path("status"));
    snapshot = probe().snapshot();
    // A missing status file gives 0 resident bytes rather than a failure.
    EXPECT_EQ(snapshot.residentBytes, 0u);
    EXPECT_FALSE(snapshot.footprintBytes);
}

TEST(MemoryProbe, ReadsThisProcess) {
    const ProcMemoryProbe probe;
    const auto physical = probe.physicalMemoryBytes();
    ASSERT_TRUE(physical);
    EXPECT_GT(*physical, 64ull * 1024 * 1024);
    const auto snapshot = probe.snapshot();
    EXPECT_GT(snapshot.residentBytes, 0u);
    ASSERT_TRUE(snapshot.footprintBytes);
    // On the running system, the footprint may be at most twice the physical memory found.
    EXPECT_LE(*snapshot.footprintBytes, *physical * 2);
}

TEST(MemoryProbe, KilobyteFieldNeedsTheWholeKey) {
    const std::string text = "VmRSSx: 1 kB\nVmRSS: 2 kB\nRss: 7\n";
    // "VmRSSx" does not match the key "VmRSS"; a value with a kB unit is scaled, so 2 becomes
    // 2048.
    EXPECT_EQ(procKilobyteField(text, "VmRSS"), 2048u);
    // A value without a kB unit is returned as written, so 7 stays 7.
    EXPECT_EQ(procKilobyteField(text, "Rss"), 7u);
    EXPECT_FALSE(procKilobyteField(text, "VmSwap"));
}

}  // namespace
}  // namespace dorvane
