/*
 * Decides whether a source path is measured as a volume or as a folder, and measures it.
 * measureSourceSize loads the mount table once and hands it both to countsAsVolume and to
 * directorySize, whose DirectoryWalker also receives it. Volumes are read through QStorageInfo;
 * folders are walked, summing regular file sizes. Each failure or stop yields no result rather
 * than a partial size.
 */
#include "SourceSizeMeasure.h"

#include <QFile>
#include <QStorageInfo>

#include <algorithm>
#include <set>
#include <utility>

#include "DirectoryWalker.h"

namespace dorvane {

namespace {

// Strips trailing slashes but keeps a lone "/": "/mnt/data//" becomes "/mnt/data", and "///"
// becomes "/".
std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

bool countsAsVolume(std::string_view path, bool isVolumeKind, const MountTable& table) {
    if (isVolumeKind) return true;
    path = withoutTrailingSlashes(path);
    // Root counts as a volume even when the mount table does not list it.
    if (path == "/") return true;
    const auto volumes = table.volumes();
    // Both sides are normalized, so a source "/media/usb/" matches a mount point "/media/usb".
    return std::any_of(volumes.begin(), volumes.end(),
                       [path](const MountEntry& volume) { return withoutTrailingSlashes(volume.mountPoint) == path; });
}

std::optional<qint64> directorySize(const std::string& path, const MountTable& table, const StopPredicate& shouldStop) {
    qint64 total = 0;
    // Only files with several names can be met twice; remembering just those
    // keeps the set small on a walk of a whole disk.
    std::set<std::pair<std::uint64_t, std::uint64_t>> linked;
    bool stopped = false;

    WalkCallbacks callbacks;
    callbacks.onEntry = [&](const WalkEntry& entry) {
        // Names starting with '.' are passed over; for a folder that means it is not entered.
        if (entry.name.empty() || entry.name.front() == '.') return WalkAction::next;
        const auto& st = entry.st;
        if (S_ISDIR(st.st_mode)) return WalkAction::descend;
        if (!S_ISREG(st.st_mode)) return WalkAction::next;
        // Only files with more than one link go into the set; a second name of the same (device,
        // inode) fails the insertion and is not counted.
        if (st.st_nlink > 1 &&
            !linked.emplace(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)).second)
            return WalkAction::next;
        // st_size is the apparent size, not the space allocated on disk.
        total += static_cast<qint64>(st.st_size);
        return WalkAction::next;
    };
    callbacks.shouldStop = [&] {
        // stopped latches: once the caller's predicate returns true, every later poll returns true
        // too.
        if (shouldStop && shouldStop()) stopped = true;
        return stopped;
    };

    DirectoryWalker walker(table);
    // A stop gives none even when the walk itself returned true, so a partial total never escapes.
    if (!walker.walk(path, callbacks) || stopped) return std::nullopt;
    return total;
}

std::optional<SourceSize> volumeSize(const std::string& path) {
    const QStorageInfo storage(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!storage.isValid()) return std::nullopt;
    const qint64 total = storage.bytesTotal();
    if (total <= 0) return std::nullopt;
    // Available space is clamped at 0, and used at 0 too: total 500, available 120 gives used 380.
    const qint64 available = std::max<qint64>(storage.bytesAvailable(), 0);
    return SourceSize{total, std::max<qint64>(total - available, 0)};
}

std::optional<SourceSize> measureSourceSize(const std::string& path, bool isVolumeKind, const StopPredicate& shouldStop) {
    const MountTable table = MountTable::load();
    if (countsAsVolume(path, isVolumeKind, table)) return volumeSize(path);
    const auto size = directorySize(path, table, shouldStop);
    if (!size) return std::nullopt;
    return SourceSize{*size, std::nullopt};
}

}  // namespace dorvane
