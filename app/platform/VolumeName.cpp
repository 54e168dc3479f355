/*
 * Names a volume for display: a label that is not empty wins, else the last component of the mount
 * point, else the root name; the table lookup tries the device before the path.
 */
#include "VolumeName.h"

namespace dorvane {

std::string volumeName(const MountEntry& mount) {
    if (mount.label && !mount.label->empty()) return *mount.label;
    const std::string_view point = mount.mountPoint;
    // For "/media/u/Disk" this gives "Disk"; for "/" rfind returns 0 and the piece after it is
    // empty, so the root name is used instead.
    const std::string_view last = point.substr(point.rfind('/') + 1);
    return last.empty() ? std::string(kRootVolumeName) : std::string(last);
}

std::optional<std::string> volumeName(const MountTable& table, std::uint64_t device, std::string_view path) {
    const MountEntry* mount = table.entryForDevice(device);
    if (!mount) mount = table.entryForPath(path);
    if (!mount) return std::nullopt;
    return volumeName(*mount);
}

}  // namespace dorvane
