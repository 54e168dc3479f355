// A Trash folder's look: how an undo holds a Trash folder (openTrashFolder,
// holdTrashFolder), what an entry in it is now (examine) and what its
// label says, whether the folder is still the one a move used
// (trashFolderState, heldThroughout) and what its volume keeps.

#include "FreedesktopTrash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "FileURL.h"
#include "FreedesktopTrashParts.h"
#include "LongPath.h"
#include "RegularFile.h"
#include "VolumeIdentity.h"

namespace dorvane {

using namespace trash_parts;

namespace {

// A .trashinfo file holds two short lines.
constexpr std::size_t kMaxInfoBytes = 65536;

// STATX_MNT_ID_UNIQUE (Linux 6.8): a mount's number that is never given
// again, which older kernel headers lack.
constexpr unsigned kMountIdentity = 0x00004000U;

std::optional<std::string> unescapedInfoPath(std::string_view text) {
    std::string url = "file://";
    if (text.empty() || text.front() != '/') url.push_back('/');
    url.append(text);
    auto decoded = FileURL::fromString(url);
    if (!decoded) return std::nullopt;
    std::string path = decoded->path();
    if (text.empty() || text.front() != '/') path.erase(0, 1);
    return path;
}

// File systems that keep an item's inode number while it lives (across
// renames, remounts and reboots): ext2/3/4, btrfs, XFS, tmpfs, F2FS, NFS,
// ZFS and bcachefs. FAT and exFAT number an item anew each time it is
// looked up again; unknown ones are not trusted.
bool keepsInodeNumbers(const struct statfs& fs) {
    for (const unsigned long magic : {0xEF53UL, 0x9123683EUL, 0x58465342UL, 0x01021994UL, 0xF2F52010UL, 0x6969UL,
                                      0x2FC12FC1UL, 0xCA451A4EUL})
        if (static_cast<unsigned long>(fs.f_type) == magic) return true;
    return false;
}

// The mount number of an open descriptor from /proc/self/fdinfo, for
// kernels whose statx does not give it.
std::optional<std::uint64_t> mountNumberOf(int fd) {
    const RegularFileRead read = readRegularFile("/proc/self/fdinfo/" + std::to_string(fd), 4096, false);
    if (!read) return std::nullopt;
    const auto at = read.bytes.find("mnt_id:");
    if (at == std::string::npos) return std::nullopt;
    return std::strtoull(read.bytes.c_str() + at + 7, nullptr, 10);
}

// Whether a label's Path names `originalPath` (as given, or with its
// parent's links resolved).
bool namesPath(const TrashInfoLabel& label, const std::string& originalPath) {
    return *label.originalPath == originalPath || *label.originalPath == resolvingSymlinksInParent(originalPath);
}

}  // namespace

std::optional<TrashInfoLabel> FreedesktopTrash::infoLabel(const TrashFolderAccess& access,
                                                          const std::string& trashedPath) const {
    const UniqueFd info(openInfo(access.folder));
    return info ? infoLabelIn(info.get(), trashedPath) : std::nullopt;
}

std::optional<TrashInfoLabel> FreedesktopTrash::infoLabelIn(int info, const std::string& trashedPath) {
    const std::string filesFolder = parentOf(trashedPath);
    if (lastComponent(filesFolder) != "files") return std::nullopt;
    const std::string trashFolder = parentOf(filesFolder);

    // A FIFO or an endless file put in its place is refused, never waited on.
    const RegularFileRead read = readRegularFileAt(info, infoNameOf(trashedPath).c_str(), kMaxInfoBytes);
    if (!read) return std::nullopt;
    const std::string& text = read.bytes;

    bool inGroup = false;
    TrashInfoLabel label;
    std::size_t start = 0;
    while (start <= text.size() && !(label.originalPath && label.deletionDate)) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.front() == '[') inGroup = line == "[Trash Info]";
        else if (inGroup && !label.originalPath && line.substr(0, 5) == "Path=")
            label.originalPath = unescapedInfoPath(line.substr(5));
        else if (inGroup && !label.deletionDate && line.substr(0, 13) == "DeletionDate=")
            label.deletionDate = std::string(line.substr(13));
        start = end + 1;
    }
    if (label.originalPath && label.originalPath->empty()) label.originalPath.reset();
    if (!label.originalPath || label.originalPath->front() == '/') return label;

    // Relative paths start at the folder that holds the Trash: "$topdir" for
    // "$topdir/.Trash-$uid" and "$topdir/.Trash/$uid", $XDG_DATA_HOME for the home Trash.
    std::string base = parentOf(trashFolder);
    if (lastComponent(base) == ".Trash") base = parentOf(base);
    label.originalPath = join(base, *label.originalPath);
    return label;
}

std::optional<std::string> FreedesktopTrash::labelDateFor(const TrashFolderAccess& access,
                                                          const std::string& trashedPath,
                                                          const std::string& originalPath) const {
    const auto label = infoLabel(access, trashedPath);
    if (!label || !label->originalPath || !namesPath(*label, originalPath)) return std::nullopt;
    return label->deletionDate.value_or(std::string());
}

std::optional<bool> FreedesktopTrash::infoNames(const TrashFolderAccess& access, const std::string& trashedPath,
                                                const std::string& originalPath) const {
    const auto label = infoLabel(access, trashedPath);
    if (!label || !label->originalPath) return std::nullopt;
    return namesPath(*label, originalPath);
}

TrashFolderAccess FreedesktopTrash::openTrashFolder(const std::string& trashFolder) const {
    TrashFolderAccess access;
    // Opens `name` in `at` without following a link, and only a folder
    // that `usable` (when given) finds as a move would use it.
    // Nor across a mount (EXDEV): what is mounted there is not the folder
    // the move used.
    const auto enter = [&access](const UniqueFd& at, const char* name, bool (*usable)(const struct stat&),
                                 int& error) {
        UniqueFd entered(::openat(at.get(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!entered || ::fstat(entered.get(), &st) != 0) error = errno;
        else if (S_ISLNK(st.st_mode)) error = ELOOP, access.linked = true;
        else if (!S_ISDIR(st.st_mode)) error = ENOTDIR;
        else if (const int crossed = mountCrossed(at.get(), entered.get())) error = crossed;
        else if (usable && !usable(st)) error = EPERM, access.untrusted = true;
        if (error) entered.reset();
        return entered;
    };
    access.home = isHomeTrash(trashFolder);
    if (access.home) {
        // The user's own folders, whose links a move resolves.
        access.folder.reset(openPath(trashFolder, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!access.folder) access.error = errno;
    } else {
        // "$topdir/.Trash-$uid" or "$topdir/.Trash/$uid", from "$topdir".
        const bool shared = lastComponent(parentOf(trashFolder)) == ".Trash";
        UniqueFd at(openPath(parentOf(shared ? parentOf(trashFolder) : trashFolder), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat top {};
        if (!at || ::fstat(at.get(), &top) != 0) access.error = errno, at.reset();
        else access.othersMayRename = users_.mayChange(top, AccessList::of(at.get()));
        if (at && shared) at = enter(at, ".Trash", &sharedTrashUsable, access.error);
        if (at) access.folder = enter(at, lastComponent(trashFolder).c_str(), &ownTrashUsable, access.error);
    }
    if (access.folder) {
        access.files = enter(access.folder, "files", nullptr, access.filesError);
        // A Trash folder another user may change (one made writable by
        // hand) can have its "files" replaced as its top folder can have
        // it renamed away.
        struct stat own {};
        access.othersMayChangeFolder = ::fstat(access.folder.get(), &own) != 0 ||
                                       users_.mayChange(own, AccessList::of(access.folder.get()));
        access.othersMayRename = access.othersMayRename || access.othersMayChangeFolder;
    }
    return access;
}

namespace {

// Where the Trash folder held as `folder` stands now, as its path shows.
enum class FolderStanding {
    atItsPath,  // the same folder on the same mount
    nothing,    // nothing at its path ("not found")
    other,      // another folder, or the same through another mount
    unknown,    // its path could not be looked at: `error`
};

FolderStanding standingOf(const UniqueFd& folder, int folderError, const std::string& path, bool followFinalLink,
                          int& error) {
    struct statx now {};
    if (statxPath(path, followFinalLink ? 0 : AT_SYMLINK_NOFOLLOW, now) != 0) {
        error = errno;
        if (error == ENOENT || error == ENOTDIR) return FolderStanding::nothing;
        return FolderStanding::unknown;
    }
    if (!folder) {
        error = folderError;
        return folderError == ENOENT || folderError == ENOTDIR ? FolderStanding::other : FolderStanding::unknown;
    }
    struct statx held {};
    if (::statx(folder.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &held) != 0) {
        error = errno;
        return FolderStanding::unknown;
    }
    const bool sameMount = !(now.stx_mask & STATX_MNT_ID) || !(held.stx_mask & STATX_MNT_ID) ||
                           now.stx_mnt_id == held.stx_mnt_id;
    const bool same = now.stx_dev_major == held.stx_dev_major && now.stx_dev_minor == held.stx_dev_minor &&
                      now.stx_ino == held.stx_ino && sameMount;
    return same ? FolderStanding::atItsPath : FolderStanding::other;
}

}  // namespace

bool FreedesktopTrash::holds(const std::string& trashedPath, const std::string& originalPath) const {
    const TrashEntryState state = examine(trashedPath, originalPath).state;
    return state == TrashEntryState::held || state == TrashEntryState::unlabelled;
}

TrashEntryCheck FreedesktopTrash::examine(const std::string& trashedPath, const std::string& originalPath) const {
    return examine(openTrashFolder(trashFolderOf(trashedPath)), trashedPath, originalPath);
}

TrashEntryCheck FreedesktopTrash::examine(const TrashFolderAccess& access, const std::string& trashedPath,
                                          const std::string& originalPath) const {
    TrashEntryCheck check;
    // Only "not found" says the item is gone.
    const auto failed = [&check](int error) {
        if (error != ENOENT && error != ENOTDIR) {
            check.state = TrashEntryState::unreachable;
            check.error = error;
        }
        return std::move(check);
    };
    struct stat seen {};
    if (statCall_ && statCall_(trashedPath, seen, false) != 0) return failed(errno);
    // What stands at the folder's path now is what a look at the path would
    // find: nothing there, the item is gone from it; another folder there
    // is for a new look to judge.
    const std::string trashFolder = trashFolderOf(trashedPath);
    int error = 0;
    switch (standingOf(access.folder, access.error, trashFolder, access.home, error)) {
        case FolderStanding::atItsPath: break;
        case FolderStanding::nothing: return failed(ENOENT);
        case FolderStanding::other: check.state = TrashEntryState::folderReplaced; return check;
        case FolderStanding::unknown: return failed(error);
    }
    // From here on, what the held folder shows itself.
    check.goneBy = TrashGoneBy::files;
    if (!access.files) return failed(access.filesError);
    const std::string name = lastComponent(trashedPath);
    check.itemFd.reset(::openat(access.files.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!check.itemFd || ::fstat(check.itemFd.get(), &check.item) != 0) {
        const int failure = errno;
        check.itemFd.reset();
        return failed(failure);
    }
    check.held = check.item;
    // The tests' stand-in says what the item looks like.
    if (statCall_) check.item = seen;
    // An "info" on another mount is not the one the move wrote in: nothing
    // is judged by it.
    const UniqueFd info(openInfo(access.folder));
    if (!info && errno == EXDEV) {
        check.itemFd.reset();
        return failed(EXDEV);
    }
    const auto label = info ? infoLabelIn(info.get(), trashedPath) : std::nullopt;
    if (!label || !label->originalPath) {
        check.state = TrashEntryState::unlabelled;
    } else if (namesPath(*label, originalPath)) {
        check.state = TrashEntryState::held;
        check.deletionDate = label->deletionDate;
    } else {
        check.state = TrashEntryState::gone;
        check.goneBy = TrashGoneBy::label;
        check.itemFd.reset();
    }
    return check;
}

namespace {

// Whether nothing stands at `name` in the "files" `access` holds: "not
// found" there, or no "files" at all.
bool nothingAt(const TrashFolderAccess& access, const std::string& name) {
    if (!access.files) return access.filesError == ENOENT || access.filesError == ENOTDIR;
    struct stat st {};
    return ::fstatat(access.files.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
           (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

bool FreedesktopTrash::emptyFor(const TrashFolderAccess& access, const std::string& trashedPath,
                                const std::string& originalPath) const {
    struct stat st {};
    if (statCall_ && (statCall_(trashedPath, st, false) == 0 || (errno != ENOENT && errno != ENOTDIR))) return false;
    if (!access.folder) return true;
    if (!nothingAt(access, lastComponent(trashedPath))) return false;
    return infoNames(access, trashedPath, originalPath).value_or(true);
}

void FreedesktopTrash::forgetUnused(const TrashFolderAccess& access, const std::string& trashedPath,
                                    const std::string& originalPath) const {
    if (!access.folder || !nothingAt(access, lastComponent(trashedPath))) return;
    // Read and removed in the one "info" the folder has now.
    const UniqueFd info(openInfo(access.folder));
    if (!info) return;
    const auto label = infoLabelIn(info.get(), trashedPath);
    if (!label || !label->originalPath || !namesPath(*label, originalPath)) return;
    ::unlinkat(info.get(), infoNameOf(trashedPath).c_str(), 0);
}

std::string FreedesktopTrash::trashFolderOf(const std::string& trashedPath) {
    return parentOf(parentOf(trashedPath));
}

TrashVolume FreedesktopTrash::trashVolume(const std::string& trashFolder) const {
    TrashVolume volume;
    int error = 0;
    struct statfs fs {};
    const auto identity = identityOf(trashFolder, error);
    if (!identity || ::statfs(trashFolder.c_str(), &fs) != 0) return volume;
    volume.keepsInodes = keepsInodeNumbers(fs);
    volume.identity = identity->preferred();
    volume.namedByIdentity = sameVolume(*volume.identity, *identity) == SameVolume::yes;
    return volume;
}

TrashFolderHold FreedesktopTrash::holdTrashFolder(const std::string& trashFolder) const {
    TrashFolderHold hold;
    std::string path = join(trashFolder, "files");
    for (;; ++hold.depth, path = parentOf(path)) {
        // The last component is not followed: a link in its place holds
        // the link, as a look at it would find it.
        hold.folder = UniqueFd(openPath(path, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (hold.folder || path == "/") break;
    }
    struct statx st {};
    if (!hold.folder || ::statx(hold.folder.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW,
                                STATX_BASIC_STATS | kMountIdentity | STATX_MNT_ID, &st) != 0)
        return hold;
    hold.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    hold.inode = static_cast<ino_t>(st.stx_ino);
    if (mountCall_) hold.mount = mountCall_(path);
    else if (st.stx_mask & kMountIdentity) hold.mount = st.stx_mnt_id;
    // A number the kernel may give again, but not while the hold keeps its
    // mount alive; kept apart from the unique ones.
    else if (const auto reused = (st.stx_mask & STATX_MNT_ID) ? std::optional<std::uint64_t>(st.stx_mnt_id)
                                                               : mountNumberOf(hold.folder.get()))
        hold.mount = *reused | (std::uint64_t{1} << 63);
    return hold;
}

bool FreedesktopTrash::heldThroughout(const TrashFolderHold& before, const TrashFolderHold& now) {
    if (!before.folder || !now.folder || !before.mount || !now.mount || *before.mount != *now.mount) return false;
    const bool samePlace = now.depth == before.depth;
    if (now.depth < before.depth || (samePlace && now.device == before.device && now.inode == before.inode))
        return true;
    // Gone from its place, or another in it: only a folder that was removed
    // took its items with it; one renamed away still holds them.
    struct stat st {};
    return ::fstat(before.folder.get(), &st) == 0 && st.st_nlink == 0;
}

TrashFolderState FreedesktopTrash::trashFolderState(const std::string& trashedPath, int* error,
                                                    const std::string* volume) const {
    const std::string trashFolder = trashFolderOf(trashedPath);
    const auto unreachable = [error](int failure) {
        if (error) *error = failure;
        return TrashFolderState::unreachable;
    };
    // Whether the volume that holds `path` is the recorded one.
    const auto onVolume = [&](const std::string& path, TrashFolderState state) {
        if (!volume) return state;
        int failure = 0;
        const auto identity = identityOf(path, failure);
        if (!identity) return unreachable(failure);
        switch (sameVolume(*volume, *identity)) {
            case SameVolume::yes: return state;
            case SameVolume::no: return TrashFolderState::otherVolume;
            case SameVolume::unknown: break;
        }
        return TrashFolderState::unverified;
    };
    const bool home = isHomeTrash(trashFolder);
    const bool shared = lastComponent(parentOf(trashFolder)) == ".Trash";
    // What a move would refuse as a link (trashFolderFor), outermost first.
    std::vector<std::string> refusedLinks;
    if (!home && shared) refusedLinks.push_back(parentOf(trashFolder));
    if (!home) refusedLinks.push_back(trashFolder);
    refusedLinks.push_back(join(trashFolder, "files"));
    refusedLinks.push_back(join(trashFolder, "info"));
    struct stat st {};
    bool untrusted = false;
    for (const std::string& part : refusedLinks) {
        if (statOf(part, st, false) == 0) {
            if (S_ISLNK(st.st_mode)) return TrashFolderState::linked;
            // Another user's ".Trash" (or one without the sticky bit) lets
            // that user rename our folder in it; a ".Trash-$uid" or
            // ".Trash/$uid" not ours is not the one a move made.
            if (!home && S_ISDIR(st.st_mode) &&
                ((part == trashFolder && !ownTrashUsable(st)) ||
                 (shared && part == parentOf(trashFolder) && !sharedTrashUsable(st))))
                untrusted = true;
        } else if (const int failure = errno; failure != ENOENT && failure != ENOTDIR) {
            return unreachable(failure);
        }
    }
    if (untrusted) return TrashFolderState::untrusted;
    if (statOf(trashFolder, st, true) == 0) {
        if (S_ISDIR(st.st_mode)) return onVolume(trashFolder, TrashFolderState::present);
    } else if (const int failure = errno; failure != ENOENT && failure != ENOTDIR) {
        return unreachable(failure);
    }
    if (home) {
        // Gone from the volume that holds the nearest folder above it.
        std::string above = trashFolder;
        do {
            above = parentOf(above);
        } while (above != "/" && (statOf(above, st, true) != 0 || !S_ISDIR(st.st_mode)));
        return onVolume(above, TrashFolderState::gone);
    }
    // "$topdir/.Trash-$uid" or "$topdir/.Trash/$uid".
    std::string top = parentOf(trashFolder);
    if (lastComponent(trashFolder).rfind(".Trash-", 0) != 0) {
        if (lastComponent(top) != ".Trash") return TrashFolderState::unmounted;
        top = parentOf(top);
    }
    if (!isMountPoint_(top)) return TrashFolderState::unmounted;
    // Nothing at its place proves nothing where another user may rename
    // what "$topdir" holds: they may have moved the folder away, items and all.
    if (statOf(top, st, true) == 0 && S_ISDIR(st.st_mode)) {
        const UniqueFd held(openPath(top, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (users_.mayChange(st, held ? AccessList::of(held.get()) : AccessList{{}, true}))
            return TrashFolderState::untrusted;
    }
    return onVolume(top, TrashFolderState::gone);
}

}  // namespace dorvane
