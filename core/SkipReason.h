#pragma once
#include "EnumText.h"

namespace dorvane {

// Why a file was left out or failed. Declaration order is the order in which
// skip counts are listed.
enum class SkipReason {
    permissionDenied,
    unreadable,
    cloudNotDownloaded,
    fileChangedDuringScan,
    packageSkipped,
    hiddenSkipped,
    symlinkSkipped,
    outsideAuthorizedScope,
    missingSource,
    staleBookmark,
    cancelled,
    unsupportedType,
};

template <>
struct EnumText<SkipReason> {
    static constexpr std::array<std::string_view, 12> names{
        "permissionDenied", "unreadable",      "cloudNotDownloaded",     "fileChangedDuringScan",
        "packageSkipped",   "hiddenSkipped",   "symlinkSkipped",         "outsideAuthorizedScope",
        "missingSource",    "staleBookmark",   "cancelled",              "unsupportedType"};
};

}  // namespace dorvane
