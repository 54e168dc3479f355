#pragma once
// The reasons the Trash layer gives for the restore failures the review tab
// explains; the producers and the readers share these exact texts.

namespace dorvane::trash_reasons {

inline constexpr const char* kParentFolderMissing = "Original parent folder is missing.";
inline constexpr const char* kDiskFull = "Not enough disk space to restore this item.";

}  // namespace dorvane::trash_reasons
