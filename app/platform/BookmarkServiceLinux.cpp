/*
 * Keeps bookmarks on Linux as encoded BookmarkRecord data: the chosen absolute path, whether it is
 * a folder, and, when the mount table places the path on a volume with a UUID, that volume's UUID,
 * mount point, mounted root and the path inside it. createBookmark and locationFacts both find
 * that volume through volumePlace. resolveBookmark first tries the recorded path, then other
 * mounts of the same volume and root. Every operation that needs mounts calls the injected loader
 * afresh. Access is a permission check only, so stopping access has nothing to undo.
 */
#include "BookmarkServiceLinux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "BookmarkRecord.h"
#include "TextUtf8.h"

namespace dorvane {

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::optional<std::string> realPath(const std::string& path) {
    // realpath with a null buffer returns a malloc'd string, so the pointer is owned here and
    // released with free; a missing path or unreadable component gives null.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

// Rebuilds a path under a mount point, e.g. "/media/b" + "docs/x" gives "/media/b/docs/x", "/" +
// "docs" gives "/docs", and an empty relative part (a bookmark of the mount point itself) gives
// the mount point unchanged.
std::string joined(const std::string& mountPoint, const std::string& relative) {
    if (relative.empty()) return mountPoint;
    if (mountPoint == "/") return "/" + relative;
    return mountPoint + "/" + relative;
}

// The mount holding an existing path: found by the path with its links
// resolved, and only trusted when it is the device the path lies on.
struct VolumePlace {
    // Points into the MountTable passed to volumePlace, so that table must outlive this value.
    const MountEntry* entry = nullptr;
    std::string pathInVolume;
};

// `st` must come from stat on the same path, which follows links as realpath does; an entry whose
// device differs from st_dev is rejected. Example: mount "/media/usb" and real path
// "/media/usb/docs" give substr(10) = "/docs", then "docs"; under mount "/", "/home/a" gives
// "home/a".
VolumePlace volumePlace(const std::string& path, const struct stat& st, const MountTable& table) {
    const auto real = realPath(path);
    if (!real) return {};
    const MountEntry* entry = table.entryForPath(*real);
    if (!entry || entry->device != static_cast<std::uint64_t>(st.st_dev)) return {};
    std::string relative = real->substr(entry->mountPoint == "/" ? 1 : entry->mountPoint.size());
    // Only a mount point other than "/" leaves a slash in front of the remainder.
    if (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    return {entry, std::move(relative)};
}

}  // namespace

BookmarkServiceLinux::BookmarkServiceLinux(std::function<MountTable()> mountTable) : mountTable_(std::move(mountTable)) {}

std::optional<Bytes> BookmarkServiceLinux::createBookmark(const FileURL& url) {
    const std::string& path = url.path();
    struct stat st;
    // Only an existing absolute path can be bookmarked; a relative or empty path yields no
    // bookmark.
    if (path.empty() || path.front() != '/' || stat(path.c_str(), &st) != 0) return std::nullopt;
    BookmarkRecord record;
    record.path = path;
    record.kind = S_ISDIR(st.st_mode) ? BookmarkRecord::ItemKind::folder : BookmarkRecord::ItemKind::file;
    const MountTable table = mountTable_();
    const VolumePlace place = volumePlace(path, st, table);
    // Without a UUID the volume cannot be recognised later, so the record keeps just the path.
    if (place.entry && place.entry->uuid)
        record.volume = BookmarkRecord::Volume{*place.entry->uuid, place.entry->mountPoint, place.entry->root, place.pathInVolume};
    return record.encoded();
}

std::optional<ResolvedBookmark> BookmarkServiceLinux::resolveBookmark(const Bytes& data) {
    const auto record = BookmarkRecord::decode(data);
    if (!record) return std::nullopt;
    // An existing path wins even if its volume is also mounted elsewhere; a record without a
    // volume has nowhere else to look.
    if (exists(record->path) || !record->volume) return ResolvedBookmark{FileURL(record->path), false};

    // The same file system with the same part of it mounted, at another place.
    const MountTable table = mountTable_();
    const BookmarkRecord::Volume& volume = *record->volume;
    const auto& entries = table.entries();
    // Entries are tried from the last one back, so a later entry is chosen over an earlier one for
    // the same volume.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // The recorded mount point is skipped because the path under it was just found missing;
        // the root must match, since a different part of the file system may be mounted there.
        if (!it->uuid || *it->uuid != volume.uuid || it->root != volume.root || it->mountPoint == volume.mountPoint) continue;
        const std::string rebuilt = joined(it->mountPoint, volume.pathInVolume);
        if (exists(rebuilt)) return ResolvedBookmark{FileURL(rebuilt), true};
    }
    // Not found anywhere: the recorded path, not stale, so the caller sees a missing location
    // rather than a broken bookmark.
    return ResolvedBookmark{FileURL(record->path), false};
}

bool BookmarkServiceLinux::startAccessing(const FileURL& url) {
    struct stat st;
    if (stat(url.path().c_str(), &st) != 0) return false;
    // access checks with the real user and group IDs; a folder needs search (X) besides read to be
    // listed, a file only read.
    return access(url.path().c_str(), S_ISDIR(st.st_mode) ? R_OK | X_OK : R_OK) == 0;
}

// startAccessing acquires nothing, so there is nothing to release.
void BookmarkServiceLinux::stopAccessing(const FileURL&) {}

LocationFacts BookmarkServiceLinux::locationFacts(const FileURL& url) {
    const std::string& path = url.path();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {};
    LocationFacts facts;
    const MountTable table = mountTable_();
    const VolumePlace place = volumePlace(path, st, table);
    // The UUID may be absent even when the mount is known; the mount point is still reported.
    if (place.entry) {
        facts.volumeUUID = place.entry->uuid;
        facts.volumeMountPoint = place.entry->mountPoint;
    }
    // A volume's mount point is called by its label, like a file manager does.
    const bool isMountPoint = place.entry && place.pathInVolume.empty();
    if (isMountPoint && place.entry->label && !place.entry->label->empty())
        facts.localizedName = sanitizedUtf8(*place.entry->label);
    else
        facts.localizedName = sanitizedUtf8(url.lastPathComponent());
    return facts;
}

}  // namespace dorvane
