#pragma once
// The mounted file systems, read from /proc/self/mountinfo, with each block
// device's label and UUID from /dev/disk/by-label and /dev/disk/by-uuid where
// those exist (containers have neither). Shared by the enumerator, the keep
// rules' volume tests, source bookmarks and the companion server's resolver.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

struct MountEntry {
    std::uint64_t device = 0;     // as st_dev of the files on it
    std::string mountPoint;       // decoded (octal escapes of mountinfo undone)
    std::string root;             // the part of the file system mounted there
    std::string fsType;
    std::string source;           // e.g. /dev/sda1
    std::optional<std::string> label;
    std::optional<std::string> uuid;  // none where it is of zeros alone (isNullIdentifier)
};

// Labels and UUIDs by device number (st_rdev of the /dev/disk/by-* link targets).
struct DiskIdentifiers {
    std::map<std::uint64_t, std::string> labels;
    std::map<std::uint64_t, std::string> uuids;

    static DiskIdentifiers read(const std::string& diskFolder = "/dev/disk");
};

// What a file's record says of its volume.
struct VolumeFacts {
    std::optional<std::string> name;  // the label, else the mount point's last component (none for "/")
    std::string identifier;           // the file system's UUID, else the device as "major:minor"
};

class MountTable {
public:
    MountTable() = default;
    // The live table of this process. Never fails: unreadable sources give an
    // empty table (or entries without labels and UUIDs).
    static MountTable load();
    // Parses mountinfo text; lines that do not parse are skipped.
    static MountTable parse(std::string_view mountinfo, const DiskIdentifiers& ids = {});

    const std::vector<MountEntry>& entries() const { return entries_; }
    // The entry mounted last for a device (a later mount hides an earlier one).
    const MountEntry* entryForDevice(std::uint64_t device) const;
    // The entry whose mount point is the longest prefix of an absolute path
    // (whole components only).
    const MountEntry* entryForPath(std::string_view path) const;
    const MountEntry* entryForUuid(std::string_view uuid) const;
    // "/" and the mount points under /media, /run/media and /mnt, in table order,
    // without pseudo file systems.
    std::vector<MountEntry> volumes() const;
    // The volume facts of the files on a device; the identifier is also the
    // key under which reads are limited per volume.
    VolumeFacts volumeFacts(std::uint64_t device) const;
    // Whether the device carries a pseudo file system (proc, sysfs, devtmpfs, ...).
    bool isPseudoDevice(std::uint64_t device) const;

private:
    std::vector<MountEntry> entries_;
};

// proc, sysfs, devtmpfs, devpts, cgroup, cgroup2, debugfs, tracefs, securityfs,
// pstore, bpf, configfs, fusectl, mqueue, hugetlbfs, binfmt_misc, efivarfs, autofs.
bool isPseudoFileSystemType(std::string_view fsType);

// For walkers, whenever the device changes below a root: true when the open
// directory lies on a pseudo file system, by the mount table's type for the
// device or by the file system's magic number.
bool isPseudoFileSystem(int directoryFd, std::uint64_t device, const MountTable& table);

// For admitting files: whether a file lies on a pseudo file system, judged by
// the file's own device (a /proc file bind-mounted into a scanned folder sits
// on a device of its own). The mount table's type decides, else the file
// system's magic number, read once per device without opening the file.
class PseudoFileCheck {
public:
    explicit PseudoFileCheck(const MountTable& table) : table_(table) {}
    // `path` names the file (any length); it is only looked at the first
    // time its device is met.
    bool isPseudo(std::uint64_t device, std::string_view path);

private:
    const MountTable& table_;
    std::vector<std::pair<std::uint64_t, bool>> known_;  // (device, pseudo)
};

// Undoes mountinfo's octal escapes ("\040" for a space, "\134" for a backslash).
std::string decodeMountInfoField(std::string_view field);

}  // namespace dorvane
