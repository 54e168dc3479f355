#pragma once
// Who besides the caller may change what a folder holds, and so which links
// found in it an undo may follow on its way to an item's original place.
//
// A user who may rename things in a folder can move any link there,
// root's and the caller's included, and can have made any folder of their
// own: through such a folder only what such a user could have put there
// is reached. Plain C++ and POSIX.
#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "AccessList.h"
#include "AccountDatabase.h"

namespace dorvane {

// Whether the group `group` can hold another user than `caller`: anything
// but the caller's own private group, as useradd makes one: the caller's
// primary group, every entry of its gid named as the caller and listing
// no other member, and no other account having it as its primary group.
// A group a directory service shares among its users without listing
// them is so never taken for a private one. Where the databases cannot
// tell, it may.
bool groupMayHoldOthers(const AccountDatabase& accounts, gid_t group, uid_t caller);
// Whether `user` is a member of `group`: its primary group, or an entry of
// that gid lists it. A user with no account entry is a member of none.
bool isGroupMember(const AccountDatabase& accounts, uid_t user, gid_t group);

class OtherUsers {
public:
    // The caller is this process's real user; groups are judged by the
    // system's databases.
    OtherUsers();
    OtherUsers(uid_t caller, std::shared_ptr<const AccountDatabase> accounts);

    uid_t caller() const { return caller_; }

    // Whether another user than the caller may rename or remove what the
    // folder `folder` holds: another user (neither root nor the caller)
    // owns it, or, without the sticky bit, others may write in it, or its
    // group may and can hold another user, or its access ACL `acl` lets
    // another user, or a group that can hold one, write in it (as its mask
    // allows). An ACL that could not be read leaves it open: it may.
    bool mayChange(const struct stat& folder, const AccessList& acl = {}) const;

    // Whether the link `link`, found in the folder `in` (its ACL `inAcl`),
    // may be followed into the folder `reached`, where it leads:
    // - in a folder anyone may write in with the sticky bit, only where the
    //   kernel follows it (protected_symlinks): the caller's link or the
    //   folder owner's; and then as below;
    // - in a folder another user may change (mayChange), only where a user
    //   who may change it could have put that folder: into one owned by
    //   another user who owns `in`; into one owned by the link's owner,
    //   another user who may change `in` (its owner, a member of its group
    //   where the group may write, a user or group its ACL lets write, or
    //   anyone where others may); for a caller other than root, into one
    //   of the caller's own through the caller's own link, or into one of
    //   root's through root's link or the caller's own (such a folder puts
    //   nothing of the caller's under another user). Never the caller's
    //   folder through another user's link, never a third user's, and for
    //   root never a root-owned one;
    // - elsewhere a link of root's or the caller's, or one leading into a
    //   folder its owner owns.
    bool mayFollow(const struct stat& in, const AccessList& inAcl, const struct stat& link,
                   const struct stat& reached) const;
    // The part of mayFollow that needs no target: false where the kernel
    // would not follow the link at all.
    bool kernelFollows(const struct stat& in, const struct stat& link) const;

    // What the databases said is asked once per run: a run starts by
    // forgetting the last one's answers. Any thread.
    void forgetAnswers() const;

private:
    bool isOther(uid_t user) const { return user != 0 && user != caller_; }
    // Whether `user` may rename what `folder` holds.
    bool mayChangeAs(uid_t user, const struct stat& folder, const AccessList& acl) const;
    // groupMayHoldOthers and isGroupMember, each answered once.
    bool mayHoldOthers(gid_t group) const;
    bool isMember(uid_t user, gid_t group) const;

    struct Answers {
        std::mutex lock;
        std::map<gid_t, bool> holdOthers;
        std::map<std::pair<uid_t, gid_t>, bool> members;
    };

    uid_t caller_;
    std::shared_ptr<const AccountDatabase> accounts_;
    std::shared_ptr<Answers> answers_ = std::make_shared<Answers>();
};

}  // namespace dorvane
