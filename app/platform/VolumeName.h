#pragma once
// The name under which a file's volume is shown beside the file: the file
// system's label where it has one, else the last component of its mount
// point; the root file system without a label is this computer, "Computer",
// as file managers call it. Taken from the mount table alone (mountinfo and
// /dev/disk/by-label, read once when the table is loaded); no file is ever
// opened for it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "MountTable.h"

namespace dorvane {

inline constexpr std::string_view kRootVolumeName = "Computer";

// The name of one mount.
std::string volumeName(const MountEntry& mount);

// The name of the volume of a file on `device` at `path` (absolute, links
// resolved): the mount of the device, else the mount whose point holds the
// path (a btrfs subvolume's files report a device of their own). None when
// the table knows neither.
std::optional<std::string> volumeName(const MountTable& table, std::uint64_t device, std::string_view path);

}  // namespace dorvane
