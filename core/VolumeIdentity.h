#pragma once
// What tells one volume from another mounted at the same place later: an
// identity the volume carries (a UUID or serial number, or an f_fsid its
// file system makes from one), never a number the kernel hands out again.
//
// A device number is given to the next volume once one is unmounted: two
// sticks in turn get /dev/sdb1, two FUSE mounts in turn the same anonymous
// number, and the same FUSE volume mounted again another one. So is an
// f_fsid made from it (XFS, FAT, exFAT) or left at 0 (FUSE). Such a number
// is kept, as the identity of last resort, but it decides nothing: neither
// "the same volume" nor "another volume".
//
// A UUID of zeros alone is no identity either: every volume made with its
// UUID cleared (mkfs.ext4 -U clear, some cloud and virtual machine images)
// shows it, in the mount table, as FS_IOC_GETFSUUID's answer and as an
// f_fsid made from it. Such a volume is known by what else it carries, or
// by its device number alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct statfs;

namespace dorvane {

class MountTable;

// The identities a volume shows now, most telling first. Each is
// "<kind>:<value>": "uuid:" the UUID the mount table knows (from
// /dev/disk/by-uuid), "fsid:" an f_fsid made from the file system's own
// UUID (ext2/3/4, btrfs) or per-mount one (tmpfs), "fsuuid:" the UUID the
// file system reports (FS_IOC_GETFSUUID: XFS, ext4, btrfs), and last
// "device:<major>:<minor>", which it carries only while mounted. No value
// of zeros alone is listed (isNullIdentifier).
struct VolumeIdentity {
    std::vector<std::string> identities;

    // The one a record keeps: the first.
    const std::string& preferred() const { return identities.front(); }

    // The identities of the volume holding the folder `path` (which must
    // exist); none, with `error` set to errno, when it cannot be looked at.
    // Needs only the right to search the way to the folder (O_PATH), not to
    // read it. The folder is opened for reading (a directory only, never a
    // file) just to ask its file system for its UUID, which is left out
    // where it cannot be. Reads the mount table.
    static std::optional<VolumeIdentity> ofFolder(const std::string& path, int& error);
    // The same from what was read of it; `fsUuid` as FS_IOC_GETFSUUID gave it.
    static VolumeIdentity of(std::uint64_t device, const struct statfs& fs, const MountTable& table,
                             const std::optional<std::string>& fsUuid);
};

enum class SameVolume { yes, no, unknown };

// Whether `recorded` (a preferred() kept at a move, or one written by an
// older version: "uuid:", "fsid:", "device:") names the volume that shows
// `now`. Decided only by an identity of a kind the volume carries that
// `now` shows too; a device number, or a kind `now` does not show, leaves
// it unknown. An older record's "fsid:" may have been made from a device
// number (XFS, FAT): it decides only against an f_fsid that `now` carries,
// which a volume of such a file system never shows. A null identity (one
// an older version recorded, or one `now` shows) decides nothing.
SameVolume sameVolume(std::string_view recorded, const VolumeIdentity& now);

// Whether an identity's value ("0000-0000", a UUID of zeros with or without
// dashes, an f_fsid of 0) is of zeros alone, or empty: it names no volume.
bool isNullIdentifier(std::string_view value);

// "<major>:<minor>" of a device number.
std::string deviceText(std::uint64_t device);

}  // namespace dorvane
