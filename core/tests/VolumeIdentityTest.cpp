#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "MountTable.h"
#include "PipelineFixtures.h"
#include "VolumeIdentity.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

struct statfs fileSystem(unsigned long type, unsigned first, unsigned second) {
    struct statfs fs {};
    fs.f_type = static_cast<decltype(fs.f_type)>(type);
    const unsigned fsid[2]{first, second};
    std::memcpy(&fs.f_fsid, fsid, sizeof fsid);
    return fs;
}

// A volume of `table` and `fs` whose file system reports `fsUuid`, and
// what VolumeIdentity::of lists for it.
struct Listed {
    const char* name;
    const MountTable& table;
    struct statfs fs;
    std::optional<std::string> fsUuid;
    std::vector<std::string> identities;
};

void expectListed(std::uint64_t device, const std::vector<Listed>& cases) {
    for (const Listed& c : cases)
        EXPECT_EQ(VolumeIdentity::of(device, c.fs, c.table, c.fsUuid).identities, c.identities) << c.name;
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
    expectListed(device, {
        {"FAT with a UUID in the table", withUuid, fileSystem(0x4d44, 0x811, 0), std::nullopt,
         {"uuid:0A1B-2C3D", "device:8:17"}},
        {"ext4", none, fileSystem(0xEF53, 0x12345678, 0x9abcdef0), std::nullopt,
         {"fsid:123456789abcdef0", "device:8:17"}},
        {"XFS: its f_fsid is its device number", none, fileSystem(0x58465342, 0x811, 0), std::string("00ff"),
         {"fsuuid:00ff", "device:8:17"}},
        {"FUSE: f_fsid 0", none, fileSystem(0x65735546, 0, 0), std::nullopt, {"device:8:17"}},
        {"tmpfs", none, fileSystem(0x01021994, 7, 9), std::nullopt, {"fsid:0000000700000009", "device:8:17"}},
    });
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

// A UUID or f_fsid of zeros alone (a volume made with its UUID cleared, or
// an older record of one) names every such volume: it is never listed,
// and never decides whether a recorded volume is the one there now.
TEST(VolumeIdentity, AnIdentityOfZerosNamesNoVolume) {
    const std::uint64_t device = makedev(7, 0);
    DiskIdentifiers ids;
    ids.uuids[device] = "00000000-0000-0000-0000-000000000000";
    const MountTable cleared = MountTable::parse("36 25 7:0 / /media/disk rw - ext4 /dev/loop0 rw\n", ids);
    ids.uuids[device] = "0000-0000";
    const MountTable noSerial = MountTable::parse("36 25 7:0 / /media/stick rw - vfat /dev/loop0 rw\n", ids);
    const MountTable none;
    const std::string zeros(32, '0');
    expectListed(device, {
        {"ext4 made with -U clear", cleared, fileSystem(0xEF53, 0, 0), zeros, {"device:7:0"}},
        {"FAT with serial 0000-0000", noSerial, fileSystem(0x4d44, 0x700, 0), std::nullopt, {"device:7:0"}},
        {"tmpfs with f_fsid 0", none, fileSystem(0x01021994, 0, 0), std::nullopt, {"device:7:0"}},
        {"btrfs: f_fsid 0, its own UUID", none, fileSystem(0x9123683E, 0, 0), std::string("00ff"),
         {"fsuuid:00ff", "device:7:0"}},
    });
    EXPECT_EQ(cleared.volumeFacts(device).identifier, "7:0");

    struct Judged {
        std::string recorded;
        std::vector<std::string> now;
    };
    const std::vector<Judged> judged{
        // Older records holding a null identity.
        {"fsuuid:" + zeros, {"fsuuid:" + zeros, "device:7:0"}},
        {"fsuuid:" + zeros, {"fsuuid:00ff", "device:7:0"}},
        {"uuid:00000000-0000-0000-0000-000000000000", {"uuid:0A1B-2C3D", "device:7:0"}},
        {"uuid:0000-0000", {"uuid:0000-0000", "device:7:0"}},
        {"fsid:0000000000000000", {"fsid:123456789abcdef0", "device:7:0"}},
        // A volume that shows one.
        {"uuid:0A1B-2C3D", {"uuid:0000-0000", "device:7:0"}},
        {"fsuuid:00ff", {"fsuuid:" + zeros, "device:7:0"}},
    };
    for (const Judged& c : judged)
        EXPECT_EQ(sameVolume(c.recorded, VolumeIdentity{c.now}), SameVolume::unknown)
            << c.recorded << " against " << c.now.front();
}

// A folder's volume is read with the right to search the way to it alone:
// a top folder that cannot be read (mode 0333, or a shared 1733 one) shows
// all it carries to another user but the UUID its file system tells only a
// reader.
TEST(VolumeIdentity, AFolderThatCannotBeReadShowsItsVolume) {
    if (::geteuid() != 0) GTEST_SKIP() << "looking as another user (65534) at a folder it cannot read needs root";
    ScratchFolder scratch;
    ASSERT_EQ(::chmod(scratch.path("").c_str(), 0711), 0);
    for (const mode_t mode : {mode_t{0333}, mode_t{01733}}) {
        const std::string folder = scratch.path(std::to_string(mode));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        int error = 0;
        const auto asOwner = VolumeIdentity::ofFolder(folder, error);
        ASSERT_TRUE(asOwner) << std::strerror(error);
        std::string expected;
        for (const std::string& identity : asOwner->identities)
            if (identity.rfind("fsuuid:", 0) != 0) expected += identity + "\n";

        const std::string seen = inChildProcess([&folder] {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0)
                return std::string("could not become user 65534: ") + std::strerror(errno);
            int failure = 0;
            const auto identity = VolumeIdentity::ofFolder(folder, failure);
            if (!identity) return std::string("not read: ") + std::strerror(failure);
            std::string text;
            for (const std::string& one : identity->identities) text += one + "\n";
            return text;
        });
        EXPECT_EQ(seen, expected) << "mode " << std::oct << mode;
    }
}

}  // namespace
