#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include "VolumeName.h"

namespace dorvane {
namespace {

// A machine with an unlabelled root, a labelled stick, an unlabelled disk
// whose mount point has a space, a bind mount and a labelled root of another
// system mounted for repair.
constexpr const char* kMountInfo =
    "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
    "30 22 8:17 / /media/ann/STICK rw - vfat /dev/sdb1 rw\n"
    "31 22 8:33 / /run/media/ann/My\\040Photos rw - ext4 /dev/sdc1 rw\n"
    "32 22 8:49 /srv/data /mnt/data rw - xfs /dev/sdd1 rw\n"
    "33 22 8:65 / /mnt/rescue rw - ext4 /dev/sde1 rw\n";

MountTable table() {
    DiskIdentifiers ids;
    ids.labels[makedev(8, 17)] = "Holiday Stick";
    ids.labels[makedev(8, 65)] = "fedora";
    ids.labels[makedev(8, 49)] = "";  // an empty label names nothing
    return MountTable::parse(kMountInfo, ids);
}

struct Case {
    const char* name;
    std::uint64_t device;
    const char* path;
    std::optional<std::string> expected;
};

class VolumeNameTable : public testing::TestWithParam<Case> {};

TEST_P(VolumeNameTable, NamesTheVolumeOfAFile) {
    const Case& c = GetParam();
    EXPECT_EQ(volumeName(table(), c.device, c.path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeNameTable,
    testing::Values(Case{"UnlabelledRootIsTheComputer", makedev(8, 2), "/home/ann", "Computer"},
                    Case{"LabelWins", makedev(8, 17), "/media/ann/STICK/a", "Holiday Stick"},
                    Case{"NoLabelGivesTheMountPointsName", makedev(8, 33), "/run/media/ann/My Photos",
                         "My Photos"},
                    Case{"EmptyLabelIsNoLabel", makedev(8, 49), "/mnt/data/x", "data"},
                    Case{"ALabelledMountAtAnotherPlaceKeepsItsLabel", makedev(8, 65), "/mnt/rescue", "fedora"},
                    // A btrfs subvolume: a device the table does not list, found by its path.
                    Case{"UnknownDeviceByPath", makedev(0, 77), "/media/ann/STICK/snap", "Holiday Stick"},
                    Case{"UnknownDeviceUnderRoot", makedev(0, 78), "/var/lib", "Computer"},
                    Case{"NothingKnown", makedev(0, 79), "", std::nullopt}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(VolumeName, AnEmptyTableNamesNothing) {
    EXPECT_EQ(volumeName(MountTable(), makedev(8, 2), "/home/ann"), std::nullopt);
}

}  // namespace
}  // namespace dorvane
