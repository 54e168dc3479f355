#pragma once
#include <string_view>

namespace dorvane {

// True when an absolute path lies under one of the mount areas for removable
// and external volumes: "/media/", "/run/media/" or "/mnt/". A plain,
// case-sensitive prefix test on the path bytes.
bool isExternalVolumePath(std::string_view path);

}  // namespace dorvane
