#include <gtest/gtest.h>

#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cstring>

#include "MountTable.h"
#include "VolumeIdentity.h"

using namespace dorvane;

namespace {

struct statfs fileSystem(unsigned long type, unsigned first, unsigned second) {
    struct statfs fs {};
    fs.f_type = static_cast<decltype(fs.f_type)>(type);
    const unsigned fsid[2]{first, second};
    std::memcpy(&fs.f_fsid, fsid, sizeof fsid);
    return fs;
}

// What a volume shows: a UUID from the mount table first, an f_fsid only
// where the file system makes it from an identity of its own, the UUID it
// reports, and its device number last.
TEST(VolumeIdentity, ListsWhatTheVolumeCarriesBeforeItsDeviceNumber) {
    const std::uint64_t device = makedev(8, 17);
    DiskIdentifiers ids;
    ids.uuids[device] = "0A1B-2C3D";
    const MountTable withUuid = MountTable::parse("36 25 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n", ids);
    const MountTable none;
    struct Case {
        const char* name;
        const MountTable& table;
        struct statfs fs;
        std::optional<std::string> fsUuid;
        std::vector<std::string> identities;
    };
    const std::vector<Case> cases{
        {"FAT with a UUID in the table", withUuid, fileSystem(0x4d44, 0x811, 0), std::nullopt,
         {"uuid:0A1B-2C3D", "device:8:17"}},
        {"ext4", none, fileSystem(0xEF53, 0x12345678, 0x9abcdef0), std::nullopt,
         {"fsid:123456789abcdef0", "device:8:17"}},
        {"XFS: its f_fsid is its device number", none, fileSystem(0x58465342, 0x811, 0), std::string("00ff"),
         {"fsuuid:00ff", "device:8:17"}},
        {"FUSE: f_fsid 0", none, fileSystem(0x65735546, 0, 0), std::nullopt, {"device:8:17"}},
        {"tmpfs", none, fileSystem(0x01021994, 7, 9), std::nullopt, {"fsid:0000000700000009", "device:8:17"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeIdentity::of(device, c.fs, c.table, c.fsUuid).identities, c.identities) << c.name;
}

// Only an identity the volume carries decides, and only against one of its
// kind; a device number never does.
TEST(VolumeIdentity, OnlyACarriedIdentityTellsTheSameVolumeFromAnother) {
    struct Case {
        const char* recorded;
        std::vector<std::string> now;
        SameVolume same;
    };
    const std::vector<Case> cases{
        {"uuid:0A1B-2C3D", {"uuid:0A1B-2C3D", "device:8:17"}, SameVolume::yes},
        {"uuid:0A1B-2C3D", {"uuid:9999-0000", "device:8:17"}, SameVolume::no},
        {"uuid:0A1B-2C3D", {"fsid:123456789abcdef0", "device:8:17"}, SameVolume::unknown},
        {"fsid:123456789abcdef0", {"fsid:123456789abcdef0", "device:8:33"}, SameVolume::yes},
        {"fsid:123456789abcdef0", {"fsid:0000000700000009", "device:8:17"}, SameVolume::no},
        // An older record's f_fsid of XFS (its device number): XFS shows none.
        {"fsid:0000081100000000", {"fsuuid:00ff", "device:8:17"}, SameVolume::unknown},
        {"fsuuid:00ff", {"fsuuid:00ff", "device:7:0"}, SameVolume::yes},
        {"device:0:50", {"device:0:50"}, SameVolume::unknown},
        {"device:0:50", {"device:0:51"}, SameVolume::unknown},
        {"device:0:50", {"uuid:0A1B-2C3D", "device:0:50"}, SameVolume::unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameVolume(c.recorded, VolumeIdentity{c.now}), c.same) << c.recorded << " against " << c.now.front();
}

}  // namespace
