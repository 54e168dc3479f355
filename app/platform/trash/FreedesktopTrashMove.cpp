// The move into the Trash: a name taken with its ".trashinfo" written and
// synced first (reserve), then the item renamed to it without replacing
// anything (moveReserved), and, where a file system refuses
// RENAME_NOREPLACE, the check that its Trash folder keeps links (linksKept)
// before a file goes by a plain rename.

#include "FreedesktopTrash.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

#include "FileURL.h"
#include "FreedesktopTrashParts.h"
#include "LinkCheckOwner.h"
#include "LongPath.h"
#include "ReplaceFile.h"
#include "TrashFailureReasons.h"

namespace dorvane {

using namespace trash_parts;

namespace {

// The sentence for a move to the Trash that failed with the errno value `error`.
std::string moveFailure(int error) {
    return "Could not move to the Trash: " + errorText(error);
}

// ".trashinfo" paths are escaped as in URLs.
std::string escapedInfoPath(const std::string& path) {
    constexpr std::size_t scheme = std::string_view("file://").size();
    return FileURL(path).absoluteString().substr(scheme);
}

// Room for ".NNNNN" and ".trashinfo" within NAME_MAX; cut on a UTF-8 boundary.
std::string shortenedName(std::string name) {
    constexpr std::size_t limit = NAME_MAX - 10 - 8;
    if (name.size() <= limit) return name;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name;
}

// A Trash name's number stays within the five digits shortenedName leaves
// room for: a search for a free one gives up past 99999.
constexpr int kNameNumbers = 100000;

std::string localDeletionDate() {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    return buffer;
}

// Pairs of names a check that a Trash folder's file system keeps links
// (LinkCheckOwner) tries before it tells that a name was taken (EEXIST):
// names of 64 random bits meet another's by chance next to never, and no
// one can take them before seeing them, so a few tries are plenty.
constexpr int kLinkCheckTries = 4;

// The fixed names older versions checked under; a kill may have left
// them in an "info". A folder there is another's: it stays, and blocks
// nothing now.
constexpr const char* kOldLinkCheck = ".link-check";

constexpr const char* kOldLinkCheckLink = ".link-check.2";

// Removes from the "info" held as `info` the names of link checks that no
// check runs with any more (LinkCheckOwner::leftover), and the old fixed
// ones.
void clearLinkCheckLeftovers(int info) {
    ::unlinkat(info, kOldLinkCheckLink, 0);
    ::unlinkat(info, kOldLinkCheck, 0);
    UniqueFd listed(::openat(info, ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!listed) return;
    DIR* folder = ::fdopendir(listed.get());
    if (!folder) return;
    listed.release();
    const LinkCheckOwner self = LinkCheckOwner::thisProcess();
    const std::string_view prefix = LinkCheckOwner::kPrefix;
    std::vector<std::string> gone;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strncmp(entry->d_name, prefix.data(), prefix.size()) != 0) continue;
        if (self.leftover(entry->d_name)) gone.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    for (const std::string& name : gone) ::unlinkat(info, name.c_str(), 0);
}

// Whether the name `name` in `folder` shows the file open as `fd`.
bool showsFile(int folder, const char* name, int fd) {
    struct stat named {}, held {};
    return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

}  // namespace

TrashMoveOutcome FreedesktopTrash::moveToTrash(const std::string& path) const {
    return moveToTrash(path, PathAt(resolvingSymlinksInParent(path)));
}

TrashMoveOutcome FreedesktopTrash::moveToTrash(const std::string& path, const PathAt& at) const {
    struct stat st {};
    if (at.error()) return {std::nullopt, moveFailure(at.error()), std::nullopt};
    if (::fstatat(at.dirFd(), at.name(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {std::nullopt, moveFailure(errno), std::nullopt};
    TrashReserveOutcome reserved = reserve(path);
    if (!reserved.reservation) return {std::nullopt, std::move(reserved.failure), std::nullopt};
    return moveReserved(*reserved.reservation, at);
}

std::string FreedesktopTrash::syncInfoFolder(const std::string& infoFolder) const {
    const int error = syncFolder(infoFolder);
    return error ? moveFailure(error) : std::string();
}

TrashReserveOutcome FreedesktopTrash::reserve(const std::string& path, bool syncFolderNow) const {
    const std::string item = resolvingSymlinksInParent(path);
    struct stat st {};
    if (statPath(item, st) != 0) return {std::nullopt, moveFailure(errno)};
    int error = 0;
    const auto folder = trashFolderFor(item, error);
    if (!folder) return {std::nullopt, "This volume has no Trash folder that can be used."};

    std::string recorded = item;
    if (!folder->pathsBase.empty()) {
        const std::string prefix = join(folder->pathsBase, "");
        if (item.compare(0, prefix.size(), prefix) == 0) recorded = item.substr(prefix.size());
    }
    const std::string deletionDate = localDeletionDate();
    const std::string info =
        "[Trash Info]\nPath=" + escapedInfoPath(recorded) + "\nDeletionDate=" + deletionDate + "\n";
    const std::string name = shortenedName(lastComponent(item));
    const std::string filesFolder = join(folder->path, "files"), infoFolder = join(folder->path, "info");
    auto failed = [](int code) { return TrashReserveOutcome{std::nullopt, moveFailure(code)}; };

    // Goes on from where this run's last search for the name stopped
    // (nameSearches_); `number` is left at the first one not found taken.
    int& number = nameSearches_[filesFolder].try_emplace(name, 1).first->second;
    for (; number < kNameNumbers; ++number) {
        const std::string candidate = numberedName(name, number);
        const std::string trashed = join(filesFolder, candidate);
        // A name whose item is there without its ".trashinfo" is taken too.
        if (::lstat(trashed.c_str(), &st) == 0) continue;
        const std::string infoPath = infoPathOf(trashed);
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return failed(errno);
        }
        int writeError = writeAll(fd, info);
        if (!writeError) writeError = syncToDisk(fd, infoPath);
        const int closeError = ::close(fd) == 0 ? 0 : errno;
        // The new name in "info/" is durable only once its folder is synced.
        if (!writeError && !closeError && syncFolderNow) writeError = syncFolder(infoFolder);
        if (writeError || closeError) {
            ::unlink(infoPath.c_str());
            return failed(writeError ? writeError : closeError);
        }
        ++number;
        return {TrashReservation{trashed, infoPath, deletionDate}, {}};
    }
    return failed(EEXIST);
}

int FreedesktopTrash::linksKept(const std::string& infoFolder) const {
    const std::string trashFolder = parentOf(infoFolder);
    if (const auto known = linkChecks_.find(trashFolder); known != linkChecks_.end()) return known->second;
    const UniqueFd info(openPath(infoFolder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!info) return errno;
    if (linkLeftoversCleared_.insert(trashFolder).second) clearLinkCheckLeftovers(info.get());
    // A name taken (by chance, or by whoever may write in that "info")
    // refuses nothing: another pair is tried.
    int answer = EEXIST;
    for (int tries = 0; tries < kLinkCheckTries && answer == EEXIST; ++tries) answer = checkLinkOnce(info.get());
    if (answer == EOPNOTSUPP || answer == EMLINK) answer = EPERM;
    // Only what the file system told is kept for the run; a passing
    // error is asked again by the next file.
    if (answer == 0 || answer == EPERM) linkChecks_[trashFolder] = answer;
    return answer;
}

int FreedesktopTrash::checkLinkOnce(int info) const {
    std::string file, link;
    if (const int error = freshLinkCheckName(file)) return error;
    if (const int error = freshLinkCheckName(link)) return error;
    UniqueFd made(::openat(info, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!made) return errno;
    const int answer = linkAt(info, file.c_str(), info, link.c_str());
    // The link name is ours where our link made it, which an error from
    // some FUSE file systems does not rule out.
    if (answer == 0 || (answer != EEXIST && showsFile(info, link.c_str(), made.get())))
        ::unlinkat(info, link.c_str(), 0);
    made.reset();
    ::unlinkat(info, file.c_str(), 0);
    return answer;
}

void FreedesktopTrash::forgetLinkCheck(const TrashFolderAccess& access) const {
    const UniqueFd info(openInfo(access.folder));
    if (info) clearLinkCheckLeftovers(info.get());
}

TrashMoveOutcome FreedesktopTrash::moveReserved(const TrashReservation& reservation, const PathAt& at) const {
    struct stat seen {};
    int error = at.error();
    if (!error && ::fstatat(at.dirFd(), at.name(), &seen, AT_SYMLINK_NOFOLLOW) != 0) error = errno;
    if (!error) return moveReserved(reservation, at, seen);
    release(reservation);
    return {std::nullopt, moveFailure(error), std::nullopt};
}

TrashMoveOutcome FreedesktopTrash::moveReserved(const TrashReservation& reservation, const PathAt& at,
                                                const struct stat& seen) const {
    const PathAt to(reservation.trashedPath);
    TrashMoveOutcome outcome;
    int error = at.error() ? at.error() : to.error();
    if (!error) error = renameNoReplace(at.dirFd(), at.name(), to.dirFd(), to.name());
    if (refusesNoReplace(error)) {
        // By its name: what stands there at the rename goes. A file only
        // where an undo can link it back, as nothing else puts it back
        // without the risk of replacing what stands at its place by then.
        // A folder is not moved: nothing there tells one folder from
        // another when an undo finds one at its Trash name.
        if (S_ISDIR(seen.st_mode)) {
            release(reservation);
            return {std::nullopt, trash_reasons::kFolderNotMovable, std::nullopt};
        }
        if (const int links = linksKept(parentOf(reservation.infoPath))) {
            release(reservation);
            return {std::nullopt, links == EPERM ? trash_reasons::kNoSafeWayBack : moveFailure(links), std::nullopt};
        }
        error = renameFree(at.dirFd(), at.name(), to.dirFd(), to.name());
        if (!error) {
            if (newNameObserver_) newNameObserver_(reservation.trashedPath);
            struct stat moved {};
            if (::fstatat(to.dirFd(), to.name(), &moved, AT_SYMLINK_NOFOLLOW) == 0) outcome.moved = moved;
        }
    }
    if (!error) {
        outcome.trashedPath = reservation.trashedPath;
        return outcome;
    }
    release(reservation);
    return {std::nullopt, moveFailure(error), std::nullopt};
}

void FreedesktopTrash::release(const TrashReservation& reservation) const {
    ::unlink(reservation.infoPath.c_str());
}

}  // namespace dorvane
