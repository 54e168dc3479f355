// The way back to an item's original folder: walked from "/" one folder
// at a time, never following a link another user may have put on the way
// unless OtherUsers::mayFollow allows it (openOriginalFolder), or on from
// a folder an earlier walk passed, held with what the way to it told
// (OriginalWayPoints), and what stands at the original name in the folder
// reached (lookAtOriginal).

#include "FreedesktopTrash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "AccessList.h"
#include "FreedesktopTrashParts.h"
#include "LongPath.h"
#include "OtherUsers.h"

namespace dorvane {

using namespace trash_parts;

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit

// Whether `path` names a step from `at` on (a component other than "").
bool stepsLeft(std::string_view path, std::size_t at) {
    while (at < path.size()) {
        const auto slash = std::min(path.find('/', at), path.size());
        const std::string_view name = path.substr(at, slash - at);
        if (!name.empty() && name != ".") return true;
        at = slash + 1;
    }
    return false;
}

// What the way to a folder told, without the folder.
OriginalFolder wayTold(const OriginalFolder& way) {
    OriginalFolder told;
    told.error = way.error;
    told.refusedLink = way.refusedLink;
    told.othersMayPutEntries = way.othersMayPutEntries;
    told.followedLinkWhereOthersPut = way.followedLinkWhereOthersPut;
    return told;
}

// A walk that goes on from a folder `points` holds, and holds there the
// folders it passes (but the last), each under the prefix of `path` (the
// whole path the walk was asked for, whose part from `from` on it walks)
// that reached it, while `room` lasts.
struct WayKeeping {
    std::map<std::string, OriginalWayPoint, std::less<>>& points;
    std::size_t room;
    std::string_view path;
    std::size_t from;
    const OriginalWayPoint& start;
};

// Walks `path` from `current` (whose path is `walked`) one component at a
// time, each opened alone without following a link; a link found is
// judged by `users` (OtherUsers::mayFollow, `folderKnown` telling whether
// the folder at the end of the way has a recorded identity) and its target
// walked the same way. Every folder a name is looked up in that lets
// another user put an entry there sets `out.othersMayPutEntries`. None,
// with `out` saying why, where the walk stops. With `keeping`, from its
// start in place of `current` (`walked`, `links` and `out` as its start
// left them).
UniqueFd walkFolder(const OtherUsers& users, UniqueFd current, std::string walked, std::string_view path, int& links,
                    bool folderKnown, OriginalFolder& out, WayKeeping* keeping = nullptr) {
    struct stat in {};
    // The folder the walk is in: `current`, or one `keeping` holds.
    int here = current.get();
    if (keeping) {
        here = keeping->start.folder.get();
        in = keeping->start.st;
    } else if (current && ::fstat(current.get(), &in) != 0) {
        out.error = errno;
        return {};
    }
    std::size_t at = 0;
    while (here >= 0 && at < path.size()) {
        const auto slash = path.find('/', at);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string name(path.substr(at, end - at));
        at = slash == std::string_view::npos ? path.size() : slash + 1;
        if (name.empty() || name == ".") continue;
        const bool othersMayPut = users.mayPutEntriesIn(here, in);
        if (othersMayPut) out.othersMayPutEntries = true;
        // As a folder first, so that an automount point is mounted.
        UniqueFd next(::openat(here, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!next && errno == ENOTDIR) next.reset(::openat(here, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next || ::fstat(next.get(), &st) != 0) {
            out.error = errno;
            return {};
        }
        const std::string named = name == ".." ? parentOf(walked) : join(walked, name);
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
                                    : ::openat(here, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!start) {
                out.error = errno;
                return {};
            }
            const AccessList acl = AccessList::of(here);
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
                out.refusedLink = named;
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
        here = current.get();
        in = st;
        walked = named;
        // Held for later walks, and walked on from where it is held.
        if (keeping && keeping->room > 0 && stepsLeft(path, at)) {
            std::string reachedBy(keeping->path.substr(0, keeping->from + end));
            if (!keeping->points.contains(reachedBy)) {
                keeping->points.emplace(std::move(reachedBy),
                                        OriginalWayPoint{std::move(current), in, walked, links, wayTold(out)});
                --keeping->room;
            }
        }
    }
    // `in` is the folder reached, as the last step found it.
    if (here >= 0) out.callerOwnsFolder = in.st_uid == users.caller();
    return current;
}

}  // namespace

OriginalFolder FreedesktopTrash::openOriginalFolder(const std::string& path, bool folderKnown) const {
    OriginalFolder out;
    int links = 0;
    UniqueFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root) out.error = errno;
    else out.folder = walkFolder(users_, std::move(root), "/", path, links, folderKnown, out);
    return out;
}

OriginalFolder FreedesktopTrash::openOriginalFolder(const std::string& path, bool folderKnown,
                                                    OriginalWayPoints& points, std::size_t room) const {
    auto& held = points.points_[folderKnown ? 1 : 0];
    // The deepest folder held on the way: the one reached by the longest
    // prefix of `path` that ends with a step ("": "/" itself).
    std::vector<std::size_t> stepEnds{0};
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string_view name = std::string_view(path).substr(at, slash - at);
        if (!name.empty() && name != ".") stepEnds.push_back(slash);
        at = slash + 1;
    }
    const OriginalWayPoint* start = nullptr;
    std::size_t from = 0;
    for (auto end = stepEnds.rbegin(); end != stepEnds.rend() && !start; ++end) {
        if (const auto found = held.find(std::string_view(path).substr(0, *end)); found != held.end()) {
            start = &found->second;
            from = *end;
        }
    }
    OriginalFolder out;
    int links = 0;
    if (!start) {
        if (room == 0 || !stepsLeft(path, 0)) return openOriginalFolder(path, folderKnown);
        OriginalWayPoint root{UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), {}, std::string(1, '/'), 0, {}};
        if (!root.folder || ::fstat(root.folder.get(), &root.st) != 0) {
            out.error = errno;
            return out;
        }
        start = &held.emplace(std::string(), std::move(root)).first->second;
        from = 0;
        --room;
    }
    out = wayTold(start->way);
    links = start->links;
    if (!stepsLeft(path, from)) {
        out.folder.reset(::fcntl(start->folder.get(), F_DUPFD_CLOEXEC, 0));
        if (!out.folder) out.error = errno;
        else out.callerOwnsFolder = start->st.st_uid == users_.caller();
    } else {
        WayKeeping keeping{held, room, path, from, *start};
        out.folder = walkFolder(users_, {}, start->walked, std::string_view(path).substr(from), links, folderKnown,
                                out, &keeping);
    }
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
