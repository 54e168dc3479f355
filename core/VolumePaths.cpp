/*
 * Tests the three mount-area prefixes on the raw path bytes, with no normalisation first.
 */
#include "VolumePaths.h"

namespace dorvane {

bool isExternalVolumePath(std::string_view path) {
    return path.starts_with("/media/") || path.starts_with("/run/media/") || path.starts_with("/mnt/");
}

}  // namespace dorvane
