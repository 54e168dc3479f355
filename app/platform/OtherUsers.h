#pragma once
// Who besides the caller may change what a folder holds, and so which links
// found in it an undo may follow on its way to an item's original place.
//
// A user who may rename things in a folder can move any link there,
// root's and the caller's included, and can have made any folder of their
// own: through such a folder only what that user could have put there
// themselves is reached. Plain C++ and POSIX.
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>

namespace dorvane {

// Whether the group `group` can hold another user than `caller`: anything
// but the caller's own private group (its primary group, with no other
// member listed and no other account having it as its primary group).
// Reads the user and group databases; any thread.
bool groupMayHoldOthers(gid_t group, uid_t caller);

class OtherUsers {
public:
    // Stands in for groupMayHoldOthers (tests only).
    using GroupCheck = std::function<bool(gid_t group, uid_t caller)>;

    // The caller is this process's real user; groups are judged by the
    // user and group databases.
    OtherUsers();
    OtherUsers(uid_t caller, GroupCheck groupMayHoldOthers);

    uid_t caller() const { return caller_; }

    // Whether another user than the caller may rename or remove what the
    // folder `folder` holds: another user (neither root nor the caller)
    // owns it, or, without the sticky bit, others may write in it, or its
    // group may and can hold another user.
    bool mayChange(const struct stat& folder) const;

    // Whether the link `link`, found in the folder `in`, may be followed
    // into the folder `reached`, where it leads:
    // - in a folder anyone may write in with the sticky bit, only where the
    //   kernel follows it (protected_symlinks): the caller's link or the
    //   folder owner's; and then as below;
    // - in a folder another user may change (mayChange), only into a
    //   folder owned by that folder's owner or the link's owner, where that
    //   owner is another user, or, for a caller other than root, into one
    //   of the caller's own; root's and the caller's links are no exception,
    //   as such a user can move a link into place;
    // - elsewhere a link of root's or the caller's, or one leading into a
    //   folder its owner owns.
    bool mayFollow(const struct stat& in, const struct stat& link, const struct stat& reached) const;
    // The part of mayFollow that needs no target: false where the kernel
    // would not follow the link at all.
    bool kernelFollows(const struct stat& in, const struct stat& link) const;

private:
    bool isOther(uid_t user) const { return user != 0 && user != caller_; }

    uid_t caller_;
    GroupCheck groupMayHoldOthers_;
};

}  // namespace dorvane
