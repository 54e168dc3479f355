// The way back to an item's original folder: walked from "/" one folder
// at a time, never following a link another user may have put on the way
// unless OtherUsers::mayFollow allows it (openOriginalFolder), and what
// stands at the original name in the folder reached (lookAtOriginal).

#include "FreedesktopTrash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "AccessList.h"
#include "FreedesktopTrashParts.h"
#include "LongPath.h"
#include "OtherUsers.h"

namespace dorvane {

using namespace trash_parts;

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit

// Walks `path` from `current` (whose path is `walked`) one component at a
// time, each opened alone without following a link; a link found is
// judged by `users` (OtherUsers::mayFollow, `folderKnown` telling whether
// the folder at the end of the way has a recorded identity) and its target
// walked the same way. Every folder a name is looked up in that lets
// another user put an entry there sets `out.othersMayPutEntries`. None,
// with `out` saying why, where the walk stops.
UniqueFd walkFolder(const OtherUsers& users, UniqueFd current, std::string walked, std::string_view path, int& links,
                    bool folderKnown, OriginalFolder& out) {
    struct stat in {};
    if (current && ::fstat(current.get(), &in) != 0) {
        out.error = errno;
        return {};
    }
    std::size_t at = 0;
    while (current && at < path.size()) {
        const auto slash = path.find('/', at);
        const std::string name(path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
        at = slash == std::string_view::npos ? path.size() : slash + 1;
        if (name.empty() || name == ".") continue;
        const bool othersMayPut = users.mayPutEntriesIn(current.get(), in);
        if (othersMayPut) out.othersMayPutEntries = true;
        // As a folder first, so that an automount point is mounted.
        UniqueFd next(::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!next && errno == ENOTDIR)
            next.reset(::openat(current.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next || ::fstat(next.get(), &st) != 0) {
            out.error = errno;
            return {};
        }
        const std::string here = name == ".." ? parentOf(walked) : join(walked, name);
        if (S_ISLNK(st.st_mode)) {
            std::string target(PATH_MAX, '\0');
            const ssize_t length = ::readlinkat(next.get(), "", target.data(), target.size());
            if (length < 0 || ++links > kMaxLinks || length == 0 || length == PATH_MAX) {
                out.error = length < 0 ? errno : links > kMaxLinks ? ELOOP : length == 0 ? ENOENT : ENAMETOOLONG;
                return {};
            }
            target.resize(static_cast<std::size_t>(length));
            const bool absolute = target.front() == '/';
            UniqueFd start(absolute ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                    : ::openat(current.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!start) {
                out.error = errno;
                return {};
            }
            const AccessList acl = AccessList::of(current.get());
            UniqueFd reached;
            struct stat folder {};
            // What can be told without the target first.
            bool followed = users.wouldKernelFollow(in, st) && (folderKnown || !othersMayPut);
            if (followed) {
                reached = walkFolder(users, std::move(start), absolute ? "/" : walked, target, links, folderKnown, out);
                if (!reached) return {};
                if (::fstat(reached.get(), &folder) != 0) {
                    out.error = errno;
                    return {};
                }
                followed = users.mayFollow(in, acl, st, folder, folderKnown);
            }
            if (!followed) {
                out.error = EPERM;
                out.refusedLink = here;
                return {};
            }
            if (othersMayPut) out.followedLinkWhereOthersPut = true;
            next = std::move(reached);
            st = folder;
        } else if (!S_ISDIR(st.st_mode)) {
            out.error = ENOTDIR;
            return {};
        }
        current = std::move(next);
        in = st;
        walked = here;
    }
    return current;
}

}  // namespace

OriginalFolder FreedesktopTrash::openOriginalFolder(const std::string& path, bool folderKnown) const {
    OriginalFolder out;
    int links = 0;
    UniqueFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root) out.error = errno;
    else out.folder = walkFolder(users_, std::move(root), "/", path, links, folderKnown, out);
    struct stat st {};
    out.callerOwnsFolder = out.folder && ::fstat(out.folder.get(), &st) == 0 && st.st_uid == users_.caller();
    return out;
}

int FreedesktopTrash::lookAtOriginal(const OriginalFolder& folder, const std::string& originalPath,
                                     struct stat& st) const {
    if (statCall_) return statCall_(originalPath, st, false);
    if (!folder.folder) {
        errno = folder.error ? folder.error : ENOENT;
        return -1;
    }
    return ::fstatat(folder.folder.get(), lastComponent(originalPath).c_str(), &st, AT_SYMLINK_NOFOLLOW);
}

}  // namespace dorvane
