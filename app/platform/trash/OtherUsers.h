#pragma once
// Who besides the caller may change what a folder holds, and so which links
// found in it an undo may follow on its way to an item's original place.
//
// A user who may put an entry in a folder can move any link there, root's
// and the caller's included, and can have made any folder of their own:
// ownership and modes cannot tell who moved a link or made a folder. Through
// such a folder an undo reaches only the very folder the item left, as its
// recorded identity shows. Plain C++ and POSIX.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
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
    // allows). An ACL that could not be read leaves it open: it may; a
    // folder that has none is given `AccessList{}`.
    bool mayChange(const struct stat& folder, const AccessList& acl) const;

    // Whether another user than the caller may put an entry of their own
    // in the folder `folder` (a folder, or a link leading elsewhere, in
    // place of one that stood there): as mayChange, but a sticky bit does
    // not keep them from adding entries, only from renaming the caller's.
    bool mayPutEntries(const struct stat& folder, const AccessList& acl) const;
    // The same for the folder held as `folder` (`st` its fstat), its ACL
    // read only where the mode leaves the answer open. The answer is kept
    // for the run, for as long as the folder's change time shows no change
    // of its owner, mode or ACL. Any thread.
    bool mayPutEntriesIn(int folder, const struct stat& st) const;

    // Whether the link `link`, found in the folder `in` (its ACL `inAcl`),
    // may be followed into the folder `reached`, where it leads, on the way
    // to the folder an item left:
    // - in a folder anyone may write in with the sticky bit, only where the
    //   kernel follows it (protected_symlinks): the caller's link or the
    //   folder owner's; and then as below;
    // - in a folder where another user may put an entry (mayPutEntries),
    //   who made the link or what it leads to tells nothing, as such a user
    //   may have moved any link there: only where the move recorded the
    //   identity of the folder the item left (`folderKnown`), which the
    //   folder reached at the end of the way must then show;
    // - elsewhere a link of root's or the caller's, or one leading into a
    //   folder its owner owns.
    bool mayFollow(const struct stat& in, const AccessList& inAcl, const struct stat& link,
                   const struct stat& reached, bool folderKnown) const;
    // The part of mayFollow that needs no target: false where the kernel
    // would not follow the link at all.
    bool wouldKernelFollow(const struct stat& in, const struct stat& link) const;

    // What the databases said is asked once per run: a run starts by
    // forgetting the last one's answers. An answer still being asked when
    // a run starts is given to whoever asked it, and never kept for the
    // new run. Any thread.
    void forgetAnswers() const;

private:
    bool isOther(uid_t user) const { return user != 0 && user != caller_; }
    // Whether the mode or ACL lets another user write in `folder`.
    bool othersMayWrite(const struct stat& folder, const AccessList& acl) const;
    // groupMayHoldOthers, answered once.
    bool mayHoldOthers(gid_t group) const;

    // What this run was told; every field guarded by `lock`.
    struct Answers {
        std::mutex lock;
        // The run the answers belong to: forgetAnswers starts the next one.
        std::uint64_t run = 0;
        std::map<gid_t, bool> holdOthers;
        // mayPutEntriesIn, by device, inode and change time.
        std::map<std::tuple<dev_t, ino_t, std::int64_t, long>, bool> putEntries;
    };

    uid_t caller_;
    std::shared_ptr<const AccountDatabase> accounts_;
    std::shared_ptr<Answers> answers_ = std::make_shared<Answers>();
};

}  // namespace dorvane
