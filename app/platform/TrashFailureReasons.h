#pragma once
// The reasons the Trash layer gives for the restore failures the review tab
// explains; the producers and the readers share these exact texts.

namespace dorvane::trash_reasons {

inline constexpr const char* kParentFolderMissing = "Original parent folder is missing.";
inline constexpr const char* kDiskFull = "Not enough disk space to restore this item.";
// The Trash folder that holds the item cannot be reached (its volume is not
// mounted): the item stays in the run for a later undo.
inline constexpr const char* kVolumeUnavailable = "The volume holding this item is not available.";

}  // namespace dorvane::trash_reasons
