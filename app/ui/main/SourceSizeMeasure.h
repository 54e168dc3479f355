#pragma once
// How the sidebar measures a source. Every function here touches the disk or
// the mount table and runs on a worker thread only (statvfs alone can hang on
// a dead network mount).
//
// A volume is "/", a source of kind volume, or the mount point of a volume
// (the mount table's list: "/" and the mounts under /media, /run/media and
// /mnt). Its size is the file system's capacity and used space. Anything else
// is a folder: the sum of the apparent sizes of the regular files below it,
// hidden names skipped and hidden folders not entered, links not followed,
// pseudo file systems never entered, and each (device, inode) counted once,
// as du does, so hard links do not inflate the total.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "MountTable.h"
#include "SourceSize.h"

namespace dorvane {

// Polled between entries; true ends a measurement without a result.
using StopPredicate = std::function<bool()>;

bool countsAsVolume(std::string_view path, bool isVolumeKind, const MountTable& table);

// None when the folder cannot be opened or the walk was stopped.
std::optional<qint64> directorySize(const std::string& path, const MountTable& table, const StopPredicate& shouldStop);

// None when the capacity cannot be read or is 0. used = total - available,
// at least 0.
std::optional<SourceSize> volumeSize(const std::string& path);

// The whole decision for one source: volume or folder, then its measurement.
std::optional<SourceSize> measureSourceSize(const std::string& path, bool isVolumeKind, const StopPredicate& shouldStop);

}  // namespace dorvane
