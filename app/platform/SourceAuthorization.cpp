/*
 * Turns a stored scan source into its authorization state, reduces paths to a comparable form,
 * decides when a chosen path is a volume, words the notice about skipped duplicates and reads the
 * sandbox flag from the environment. resolveSourceState runs its checks in a fixed order: bookmark
 * resolution, then whether the resolved path exists, then staleness, then an access probe. The
 * first check that fails sets both the status and its message. inferredKind compares both sides
 * through standardizedPath, so trailing slashes or "." components cannot defeat the mount-point
 * match.
 */
#include "SourceAuthorization.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "TextUtf8.h"
#include "VolumePaths.h"

namespace dorvane {

// Converts with the view's explicit length, so the text needs no terminator and may hold embedded
// zero bytes.
static QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

SourceAuthorizationState resolveSourceState(const ScanSource& source, BookmarkService& bookmarks, bool sandboxed) {
    SourceAuthorizationState state;
    state.id = source.id;
    state.source = source;

    const auto resolved = bookmarks.resolveBookmark(source.bookmarkData);
    if (!resolved) {
        state.status = SourceStatus::needsPermission;
        state.statusMessage = kBookmarkUnresolvedMessage;
        return state;
    }
    state.url = resolved->url;

    struct stat st;
    // A missing location wins over a stale bookmark, but the staleness flag is still carried into
    // the state.
    if (stat(resolved->url.path().c_str(), &st) != 0) {
        state.isBookmarkStale = resolved->isStale;
        state.status = SourceStatus::missing;
        state.statusMessage = kLocationMissingMessage;
    } else if (resolved->isStale) {
        state.isBookmarkStale = true;
        state.status = SourceStatus::stale;
        state.statusMessage = kBookmarkStaleMessage;
    } else if (const bool started = bookmarks.startAccessing(resolved->url); started || !sandboxed) {
        // Each successful start is matched by a stop, so the probe leaves no access open.
        if (started) bookmarks.stopAccessing(resolved->url);
        state.status = SourceStatus::ready;
        state.statusMessage = kReadyMessage;
    } else {
        state.status = SourceStatus::needsPermission;
        state.statusMessage = kAccessDeniedMessage;
    }
    return state;
}

std::string standardizedPath(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Nothing can cancel a leading ".." in a relative path, so it is kept, and several
            // stack up: "a/../../b" gives "../b", while "/../x" gives "/x".
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!absolute) parts.push_back(part);  // "/.." is "/"
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back('/');
        out.append(parts[i]);
    }
    // An empty relative result such as "" or "a/.." becomes "."; an absolute one is at least "/".
    return out.empty() ? "." : out;
}

ScanSourceKind inferredKind(std::string_view path, const std::optional<std::string>& volumeMountPoint,
                            ScanSourceKind preferred) {
    const std::string standardized = standardizedPath(path);
    if (standardized == "/") return ScanSourceKind::volume;
    if (volumeMountPoint && isExternalVolumePath(standardized) && standardizedPath(*volumeMountPoint) == standardized)
        return ScanSourceKind::volume;
    return preferred;
}

std::optional<Notice> duplicateSourcesNotice(const std::vector<FileURL>& duplicates) {
    if (duplicates.empty()) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& url : duplicates) names.push_back(sanitizedUtf8(url.lastPathComponent()));
    std::sort(names.begin(), names.end());
    // Count and preview use distinct names only; with five distinct names the text reads "Skipped
    // 5 duplicate sources: a, b, c and 2 more."
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const std::size_t count = names.size();

    std::string preview;
    for (std::size_t i = 0; i < std::min<std::size_t>(count, 3); ++i) {
        if (i > 0) preview += ", ";
        preview += names[i];
    }
    const std::string ending = count > 3 ? " and " + std::to_string(count - 3) + " more." : ".";

    Notice notice;
    notice.messageText = count == 1 ? QStringLiteral("Source already in the list") : QStringLiteral("Sources already in the list");
    notice.informativeText = qText("Skipped " + std::to_string(count) + " duplicate source" + (count == 1 ? "" : "s") +
                                   ": " + preview + ending);
    return notice;
}

bool detectSandboxedEnvironment() {
    return std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr || std::getenv("FLATPAK_ID") != nullptr;
}

}  // namespace dorvane
