/*
 * Tests OtherUsers, which judges from stat data whether someone other than the caller could change
 * a folder and whether a symbolic link met there may be followed. It also tests groupMayHoldOthers
 * against the real user and group databases. The first two tests pass hand-built stat records and
 * a group callback that treats only kPrivateGroup as private. The last compares the function with
 * its own scan of the passwd and group entries.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "OtherUsers.h"

using namespace dorvane;

namespace {

// kPrivateGroup has the same number as kUser, and the callback built in as() treats it alone as
// private.
constexpr uid_t kUser = 1600, kColleague = 1700, kThird = 1800;
constexpr gid_t kPrivateGroup = 1600, kSharedGroup = 500;

// Only owner, group and mode are filled in; every other field stays zero.
struct stat owned(uid_t owner, mode_t mode, gid_t group = kPrivateGroup) {
    struct stat st {};
    st.st_uid = owner;
    st.st_gid = group;
    st.st_mode = mode;
    return st;
}

// The callback ignores its user argument and reports every group except kPrivateGroup as one other
// users may belong to.
OtherUsers as(uid_t caller) {
    return OtherUsers(caller, [](gid_t group, uid_t) { return group != kPrivateGroup; });
}

// Read together, the rows make a folder changeable by others when its owner is neither the caller
// nor root. The same holds when a group that may hold others, or everyone, may write to it and the
// sticky bit is off. That is why both the caller's own 1777 folder and root's 1777 folder count as
// not changeable.
TEST(OtherUsers, MayChangeAFolderItOwnsOrMayWriteInWithoutTheStickyBit) {
    struct Case {
        const char* name;
        uid_t caller;
        struct stat folder;
        bool mayChange;
    };
    const std::vector<Case> cases{
        {"the caller's own 0755", kUser, owned(kUser, S_IFDIR | 0755), false},
        {"the caller's own 0775, its private group (umask 002)", kUser, owned(kUser, S_IFDIR | 0775), false},
        {"the caller's own 2775, a shared group", kUser, owned(kUser, S_IFDIR | 02775, kSharedGroup), true},
        {"the caller's own 0777", kUser, owned(kUser, S_IFDIR | 0777), true},
        {"the caller's own 1777", kUser, owned(kUser, S_IFDIR | 01777), false},
        {"root's 1777 (/tmp)", kUser, owned(0, S_IFDIR | 01777, 0), false},
        {"root's 0755", kUser, owned(0, S_IFDIR | 0755, 0), false},
        {"root's 0775, a shared group", 0, owned(0, S_IFDIR | 0775, kSharedGroup), true},
        {"another user's 0755", 0, owned(kColleague, S_IFDIR | 0755), true},
        {"another user's 1777", kUser, owned(kColleague, S_IFDIR | 01777), true},
        {"a user's 0700, to root", 0, owned(kUser, S_IFDIR | 0700), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(as(c.caller).mayChange(c.folder), c.mayChange);
    }
}

// Each row passes the folder holding the link, the link and the folder it reaches. In root's 1777
// folder a link is followed only when it is owned by the folder's owner or by the caller, matching
// the kernel rule named in one row. In the group-shared folder, a colleague's link is followed to
// the colleague's own folder but not to a third user's.
TEST(OtherUsers, FollowThroughAFolderAnotherUserMayChangeOnlyWhatThatUserCouldHaveMade) {
    struct Case {
        const char* name;
        uid_t caller;
        struct stat in, link, reached;
        bool follows;
    };
    // Owned by root with mode 0700, so only root may enter it; the rows that reach it check links
    // leading into root's space.
    const struct stat rootOnly = owned(0, S_IFDIR | 0700, 0);
    const std::vector<Case> cases{
        {"root's link to a root-only folder, moved by the user into a folder of that user's", 0,
         owned(kUser, S_IFDIR | 0755), owned(0, S_IFLNK | 0777, 0), rootOnly, false},
        {"the user's own link into a folder of the user's, to root", 0, owned(kUser, S_IFDIR | 0755),
         owned(kUser, S_IFLNK | 0777), owned(kUser, S_IFDIR | 0755), true},
        {"root's link in root's folder (/var/run)", 0, owned(0, S_IFDIR | 0755, 0), owned(0, S_IFLNK | 0777, 0),
         owned(0, S_IFDIR | 0755, 0), true},
        {"root's link in root's folder (/var/run), to a user", kUser, owned(0, S_IFDIR | 0755, 0),
         owned(0, S_IFLNK | 0777, 0), owned(0, S_IFDIR | 0755, 0), true},
        {"an own link to an own folder, in an own folder", kUser, owned(kUser, S_IFDIR | 0755),
         owned(kUser, S_IFLNK | 0777), owned(kUser, S_IFDIR | 0755), true},
        {"an own link to an own folder, in an own folder with a private group (0775)", kUser,
         owned(kUser, S_IFDIR | 0775), owned(kUser, S_IFLNK | 0777), owned(kUser, S_IFDIR | 0700), true},
        {"an own link to an own folder, in a group-shared folder (2775)", kUser,
         owned(kUser, S_IFDIR | 02775, kSharedGroup), owned(kUser, S_IFLNK | 0777), owned(kUser, S_IFDIR | 0755),
         true},
        {"an own link to root's folder, in a group-shared folder", kUser, owned(kUser, S_IFDIR | 02775, kSharedGroup),
         owned(kUser, S_IFLNK | 0777), rootOnly, false},
        {"root's link to root's folder, in a group-shared folder", kUser,
         owned(kUser, S_IFDIR | 02775, kSharedGroup), owned(0, S_IFLNK | 0777, 0), rootOnly, false},
        {"a colleague's link to the colleague's folder, in a group-shared folder", kUser,
         owned(kUser, S_IFDIR | 02775, kSharedGroup), owned(kColleague, S_IFLNK | 0777),
         owned(kColleague, S_IFDIR | 0755), true},
        {"a colleague's link to a third user's folder, in a group-shared folder", kUser,
         owned(kUser, S_IFDIR | 02775, kSharedGroup), owned(kColleague, S_IFLNK | 0777),
         owned(kThird, S_IFDIR | 0755), false},
        {"another user's link to a root-only folder, in root's folder", 0, owned(0, S_IFDIR | 0755, 0),
         owned(kColleague, S_IFLNK | 0777), rootOnly, false},
        {"another user's link to that user's folder, in root's folder", 0, owned(0, S_IFDIR | 0755, 0),
         owned(kColleague, S_IFLNK | 0777), owned(kColleague, S_IFDIR | 0700), true},
        {"another user's link to that user's folder, in root's 1777 (the kernel would not follow it)", 0,
         owned(0, S_IFDIR | 01777, 0), owned(kColleague, S_IFLNK | 0777), owned(kColleague, S_IFDIR | 0700), false},
        {"root's link to root's folder, in root's 1777", 0, owned(0, S_IFDIR | 01777, 0),
         owned(0, S_IFLNK | 0777, 0), rootOnly, true},
        {"the caller's own link in root's 1777", kUser, owned(0, S_IFDIR | 01777, 0),
         owned(kUser, S_IFLNK | 0777), owned(kUser, S_IFDIR | 0700), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(as(c.caller).mayFollow(c.in, c.link, c.reached), c.follows);
    }
}

// The real databases: a group the caller is not in, and the caller's own
// primary group as the databases tell it.
TEST(OtherUsers, AGroupIsPrivateOnlyWhereTheDatabasesShowNoOtherUserInIt) {
    // Works on the real databases, so the expected answer is computed here rather than written in.
    const uid_t me = ::getuid();
    const struct passwd* own = ::getpwuid(me);
    ASSERT_NE(own, nullptr);
    const gid_t primary = own->pw_gid;
    // Adding 12345 gives a group number other than the caller's primary group, and such a group
    // must count as possibly holding others.
    EXPECT_TRUE(groupMayHoldOthers(primary + 12345, me)) << "not the caller's primary group";
    // Another account with the same primary group, or a member listed.
    bool shared = false;
    ::setpwent();
    while (const struct passwd* account = ::getpwent())
        if (account->pw_gid == primary && account->pw_uid != me) shared = true;
    ::endpwent();
    // getgrgid can find no entry, and then only the account scan decides. gr_mem is a list of
    // member names ended by a null pointer.
    if (const struct group* entry = ::getgrgid(primary))
        for (char** member = entry->gr_mem; member && *member; ++member)
            if (std::string(*member) != own->pw_name) shared = true;
    // The function must match the scan both ways: a group is private only when neither check found
    // another user.
    EXPECT_EQ(groupMayHoldOthers(primary, me), shared);
}

}  // namespace
