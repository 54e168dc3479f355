/*
 * Tests MountTable against mountinfo-format text and against the running system. parse takes the
 * text plus DiskIdentifiers, which map device numbers to UUIDs and labels. The tests then look
 * entries up by device, path and UUID, list the volumes, tell pseudo devices apart, and derive a
 * volume's name and identifier for records.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <unistd.h>

#include "MountTable.h"

using namespace dorvane;

// \040 and \134 are the octal escapes for a space and a backslash. The garbage line must be
// skipped, and two mounts share one mount point.
static const char* kMountInfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
    "24 22 0:5 / /dev rw - devtmpfs udev rw\n"
    "30 22 8:17 / /media/u/My\\040Disk rw shared:5 master:1 - vfat /dev/sdb1 rw\n"
    "31 22 8:33 /sub /run/media/u/Back\\134up rw - ext4 /dev/sdc1 rw\n"
    "32 22 8:49 / /mnt/data rw - xfs /dev/sdd1 rw\n"
    "33 22 8:65 / /home/u/elsewhere rw - ext4 /dev/sde1 rw\n"
    "garbage line\n"
    "34 22 8:18 / /media/u/My\\040Disk rw - ext4 /dev/sdb2 rw\n";

TEST(MountTableParse, DecodesEscapesAndFindsEntries) {
    DiskIdentifiers ids;
    ids.uuids[makedev(8, 17)] = "1234-ABCD";
    ids.labels[makedev(8, 17)] = "My Disk";
    ids.uuids[makedev(8, 49)] = "uuid-data";
    const MountTable table = MountTable::parse(kMountInfo, ids);
    // There are nine lines, and only the garbage line is dropped.
    ASSERT_EQ(table.entries().size(), 8u);

    const MountEntry* disk = table.entryForDevice(makedev(8, 17));
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->mountPoint, "/media/u/My Disk");
    EXPECT_EQ(disk->fsType, "vfat");
    EXPECT_EQ(disk->label, "My Disk");
    EXPECT_EQ(disk->uuid, "1234-ABCD");
    EXPECT_EQ(table.entryForDevice(makedev(8, 33))->mountPoint, "/run/media/u/Back\\up");
    EXPECT_EQ(table.entryForDevice(makedev(8, 33))->root, "/sub");

    EXPECT_EQ(table.entryForPath("/mnt/data/x/y")->device, makedev(8, 49));
    // /mnt/database shares a text prefix with /mnt/data but is not under it, so it falls back to
    // "/".
    EXPECT_EQ(table.entryForPath("/mnt/database")->mountPoint, "/");
    EXPECT_EQ(table.entryForPath("/media/u/My Disk/a")->source, "/dev/sdb2");  // the later mount hides the first
    EXPECT_EQ(table.entryForUuid("uuid-data")->mountPoint, "/mnt/data");
    EXPECT_EQ(table.entryForUuid("nope"), nullptr);

    std::vector<std::string> volumes;
    for (const auto& v : table.volumes()) volumes.push_back(v.mountPoint);
    // /proc, /dev, /home/u/elsewhere and the second mount on "My Disk" are left out, and the
    // mountinfo order is kept.
    EXPECT_EQ(volumes, (std::vector<std::string>{"/", "/media/u/My Disk", "/run/media/u/Back\\up", "/mnt/data"}));

    EXPECT_TRUE(table.isPseudoDevice(makedev(0, 21)));
    EXPECT_TRUE(table.isPseudoDevice(makedev(0, 5)));
    EXPECT_FALSE(table.isPseudoDevice(makedev(8, 2)));
}

TEST(MountTableLive, ProcIsPseudoAndRootIsNot) {
    const MountTable table = MountTable::load();
    struct stat st;
    const int proc = open("/proc", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(proc, 0);
    ASSERT_EQ(fstat(proc, &st), 0);
    // Live check: /proc must count as a pseudo file system and /tmp must not.
    EXPECT_TRUE(isPseudoFileSystem(proc, st.st_dev, table));
    close(proc);
    const int tmp = open("/tmp", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(fstat(tmp, &st), 0);
    EXPECT_FALSE(isPseudoFileSystem(tmp, st.st_dev, table));
    close(tmp);
}

TEST(MountTableParse, VolumeFactsForRecords) {
    DiskIdentifiers ids;
    ids.uuids[makedev(8, 17)] = "1234-ABCD";
    ids.labels[makedev(8, 17)] = "My Disk";
    const MountTable table = MountTable::parse(kMountInfo, ids);
    struct Case {
        std::uint64_t device;
        std::optional<std::string> name;
        std::string identifier;
    };
    // The name is the label, else the last part of the mount point. The identifier is the UUID,
    // else major:minor, even for a device not in the table.
    for (const Case& c : {Case{makedev(8, 17), "My Disk", "1234-ABCD"},   // label and UUID
                          Case{makedev(8, 49), "data", "8:49"},           // mount point's name, device number
                          Case{makedev(8, 2), std::nullopt, "8:2"},       // "/" has no name of its own
                          Case{makedev(9, 9), std::nullopt, "9:9"}}) {    // not in the table
        const VolumeFacts facts = table.volumeFacts(c.device);
        EXPECT_EQ(facts.name, c.name) << c.identifier;
        EXPECT_EQ(facts.identifier, c.identifier);
    }
}
