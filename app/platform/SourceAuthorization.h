#pragma once
// The rules behind authorized scan sources that need no store and no panel:
// how a source's bookmark becomes its state, which chosen path is a volume,
// how paths are compared and what the notice about skipped duplicates says.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BookmarkService.h"
#include "NoticePresenter.h"
#include "ScanSource.h"

namespace dorvane {

inline constexpr std::string_view kBookmarkUnresolvedMessage = "Bookmark could not be resolved. Re-authorize this location.";
inline constexpr std::string_view kLocationMissingMessage = "Location is not currently mounted or available.";
inline constexpr std::string_view kBookmarkStaleMessage = "Bookmark is stale. Re-authorize soon.";
inline constexpr std::string_view kAccessDeniedMessage = "Access denied. Re-authorize this location.";
inline constexpr std::string_view kReadyMessage = "Ready";

// Resolves the source's bookmark and, when its location exists and the
// bookmark is not stale, probes access once (start, then stop at once). A
// failed probe means needsPermission only in the sandbox.
SourceAuthorizationState resolveSourceState(const ScanSource& source, BookmarkService& bookmarks, bool sandboxed);

// "." and ".." components and repeated or trailing separators removed;
// symbolic links are not resolved. Paths compare by these bytes.
std::string standardizedPath(std::string_view path);

// "/" is a volume, and so is a volume's own mount point under /media,
// /run/media or /mnt (a folder inside it is not); any other path takes the
// preferred kind.
ScanSourceKind inferredKind(std::string_view path, const std::optional<std::string>& volumeMountPoint,
                            ScanSourceKind preferred);

// The notice about chosen locations skipped as duplicates, or none when
// nothing was skipped. Names are the distinct last path components, sorted by
// their bytes; the first three are listed.
std::optional<Notice> duplicateSourcesNotice(const std::vector<FileURL>& duplicates);

// Whether this process runs inside an application sandbox: the environment
// has APP_SANDBOX_CONTAINER_ID (whatever its value) or FLATPAK_ID.
bool detectSandboxedEnvironment();

}  // namespace dorvane
