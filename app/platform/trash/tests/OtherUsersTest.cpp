#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeAccountDatabase.h"
#include "OtherUsers.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

constexpr uid_t kUser = 1600, kColleague = 1700, kThird = 1800, kAclUser = 1751, kNoAccount = 4242;
// The user whose primary group a directory service shares without listing
// its members; the user whose gid has a second name listing another
// member; the user another account shares its primary group with.
constexpr uid_t kDomainUser = 1610, kAliasedUser = 1620, kSharingUser = 1630, kSharer = 1631;
constexpr gid_t kPrivateGroup = 1600, kSharedGroup = 500, kDomainUsers = 2100, kAliasedGroup = 1620,
                kSharedPrimary = 1630, kAclGroup = 501;

std::shared_ptr<FakeAccountDatabase> accounts() {
    auto database = std::make_shared<FakeAccountDatabase>();
    database->user(0, "root", 0)
        .group(0, "root")
        .user(kUser, "user", kPrivateGroup)
        .group(kPrivateGroup, "user")
        .user(kColleague, "colleague", kColleague)
        .group(kColleague, "colleague")
        .user(kThird, "third", kThird)
        .group(kThird, "third")
        .user(kAclUser, "acl", kAclUser)
        .group(kSharedGroup, "team", {"user", "colleague"})
        .group(kAclGroup, "reviewers", {"third"})
        .user(kDomainUser, "domain-user", kDomainUsers)
        .user(1611, "domain-colleague", kDomainUsers, false)
        .group(kDomainUsers, "domusers")
        .user(kAliasedUser, "aliased", kAliasedGroup)
        .group(kAliasedGroup, "aliased")
        .group(kAliasedGroup, "aliased-team", {"third"})
        .user(kSharingUser, "sharing", kSharedPrimary)
        .group(kSharedPrimary, "sharing")
        .user(kSharer, "sharer", kSharedPrimary);
    return database;
}

struct stat owned(uid_t owner, mode_t mode, gid_t group = kPrivateGroup) {
    struct stat st {};
    st.st_uid = owner;
    st.st_gid = group;
    st.st_mode = mode;
    return st;
}

OtherUsers as(uid_t caller) { return OtherUsers(caller, accounts()); }

// An access ACL as setfacl writes one: the owner, the owning group and
// others from the mode, the named entries given, and the mask.
AccessList acl(mode_t mode, std::vector<AccessList::Entry> named, std::uint16_t mask) {
    AccessList list;
    list.entries.push_back({AccessList::userObject, static_cast<std::uint16_t>((mode >> 6) & 7), 0});
    for (const auto& entry : named) list.entries.push_back(entry);
    list.entries.push_back({AccessList::groupObject, static_cast<std::uint16_t>((mode >> 3) & 7), 0});
    list.entries.push_back({AccessList::mask, mask, 0});
    list.entries.push_back({AccessList::other, static_cast<std::uint16_t>(mode & 7), 0});
    return list;
}

// Another user may change a folder it owns or may write in without the
// sticky bit, and may put entries of its own in one it may write in at all.
TEST(OtherUsers, MayChangeAFolderItOwnsOrMayWriteInWithoutTheStickyBit) {
    struct Case {
        const char* name;
        uid_t caller;
        struct stat folder;
        AccessList acl;
        bool mayChange;
        bool mayPutEntries = mayChange;
    };
    const std::vector<Case> cases{
        {"the caller's own 0755", kUser, owned(kUser, S_IFDIR | 0755), {}, false},
        {"the caller's own 0775, its private group (umask 002)", kUser, owned(kUser, S_IFDIR | 0775), {}, false},
        {"the caller's own 2775, a shared group", kUser, owned(kUser, S_IFDIR | 02775, kSharedGroup), {}, true},
        {"the caller's own 0777", kUser, owned(kUser, S_IFDIR | 0777), {}, true},
        {"the caller's own 1777", kUser, owned(kUser, S_IFDIR | 01777), {}, false, true},
        {"root's 1777 (/tmp)", kUser, owned(0, S_IFDIR | 01777, 0), {}, false, true},
        {"root's 0755", kUser, owned(0, S_IFDIR | 0755, 0), {}, false},
        {"root's 0775, a shared group", 0, owned(0, S_IFDIR | 0775, kSharedGroup), {}, true},
        {"another user's 0755", 0, owned(kColleague, S_IFDIR | 0755), {}, true},
        {"another user's 1777", kUser, owned(kColleague, S_IFDIR | 01777), {}, true},
        {"a user's 0700, to root", 0, owned(kUser, S_IFDIR | 0700), {}, true},
        {"the caller's own 0775, its primary group one a directory service shares without listing anyone",
         kDomainUser, owned(kDomainUser, S_IFDIR | 0775, kDomainUsers), {}, true},
        {"the caller's own 0775, its gid under a second name that lists another member", kAliasedUser,
         owned(kAliasedUser, S_IFDIR | 0775, kAliasedGroup), {}, true},
        {"the caller's own 0775, another account's primary group too", kSharingUser,
         owned(kSharingUser, S_IFDIR | 0775, kSharedPrimary), {}, true},
        {"the caller's own 0775 with its private group, and an ACL entry u:1751:rwx", kUser,
         owned(kUser, S_IFDIR | 0775), acl(0775, {{AccessList::user, 7, kAclUser}}, 7), true},
        {"the same entry, with a mask that takes writing away", kUser, owned(kUser, S_IFDIR | 0755),
         acl(0755, {{AccessList::user, 7, kAclUser}}, 5), false},
        {"an ACL entry that names only the caller", kUser, owned(kUser, S_IFDIR | 0775),
         acl(0755, {{AccessList::user, 7, kUser}}, 7), false},
        {"an ACL entry g:reviewers:rwx", kUser, owned(kUser, S_IFDIR | 0775),
         acl(0755, {{AccessList::group, 7, kAclGroup}}, 7), true},
        {"an ACL that could not be read", kUser, owned(kUser, S_IFDIR | 0755), AccessList{{}, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(as(c.caller).mayChange(c.folder, c.acl), c.mayChange);
        EXPECT_EQ(as(c.caller).mayPutEntries(c.folder, c.acl), c.mayPutEntries);
    }
}

// Where another user may put an entry in the folder a link stands in, who
// made the link and what it leads to tell nothing: it is followed only
// for an item whose folder has a recorded identity, which the folder at the
// end of the way must show. Elsewhere the owners decide, and in a shared
// sticky folder the kernel's rule first.
TEST(OtherUsers, FollowThroughAFolderAnotherUserMayPutEntriesInOnlyToTheFolderAnItemLeft) {
    struct Case {
        const char* name;
        uid_t caller;
        struct stat in, link, reached;
        bool follows;       // the folder the item left has no recorded identity
        bool followsKnown;  // ... it has one (checked at the end of the way)
        AccessList inAcl = {};
    };
    const struct stat rootOnly = owned(0, S_IFDIR | 0700, 0);
    const struct stat rootShared = owned(0, S_IFDIR | 02775, kSharedGroup);
    const struct stat team = owned(0, S_IFDIR | 02775, kSharedGroup);
    const struct stat callers = owned(kUser, S_IFDIR | 0755);
    const struct stat callersLink = owned(kUser, S_IFLNK | 0777), rootsLink = owned(0, S_IFLNK | 0777, 0),
                      colleaguesLink = owned(kColleague, S_IFLNK | 0777);
    const std::vector<Case> cases{
        // Folders no other user may put an entry in: the owners decide.
        {"root's link in root's folder (/var/run)", 0, owned(0, S_IFDIR | 0755, 0), rootsLink,
         owned(0, S_IFDIR | 0755, 0), true, true},
        {"root's link in root's folder (/var/run), to a user", kUser, owned(0, S_IFDIR | 0755, 0), rootsLink,
         owned(0, S_IFDIR | 0755, 0), true, true},
        {"an own link to an own folder, in an own folder", kUser, owned(kUser, S_IFDIR | 0755), callersLink, callers,
         true, true},
        {"an own link to an own folder, in an own folder with a private group (0775)", kUser,
         owned(kUser, S_IFDIR | 0775), callersLink, owned(kUser, S_IFDIR | 0700), true, true},
        {"another user's link to a root-only folder, in root's folder", 0, owned(0, S_IFDIR | 0755, 0),
         colleaguesLink, rootOnly, false, false},
        {"another user's link to that user's folder, in root's folder", 0, owned(0, S_IFDIR | 0755, 0),
         colleaguesLink, owned(kColleague, S_IFDIR | 0700), true, true},
        // The kernel's rule in a shared sticky folder.
        {"another user's link to that user's folder, in root's 1777 (the kernel would not follow it)", 0,
         owned(0, S_IFDIR | 01777, 0), colleaguesLink, owned(kColleague, S_IFDIR | 0700), false, false},
        // Folders where another user may put an entry: any link there may
        // have been moved in by such a user.
        {"root's link in root's 1777", 0, owned(0, S_IFDIR | 01777, 0), rootsLink, rootOnly, false, true},
        {"the caller's own link in root's 1777", kUser, owned(0, S_IFDIR | 01777, 0), callersLink,
         owned(kUser, S_IFDIR | 0700), false, true},
        {"root's link to a root-only folder, in a folder of a user's, to root", 0, owned(kUser, S_IFDIR | 0755),
         rootsLink, rootOnly, false, true},
        {"a user's own link into a folder of the user's, to root", 0, owned(kUser, S_IFDIR | 0755), callersLink,
         owned(kUser, S_IFDIR | 0755), false, true},
        {"an own link to an own folder, in a group-shared folder (2775)", kUser,
         owned(kUser, S_IFDIR | 02775, kSharedGroup), callersLink, callers, false, true},
        {"another user's link to the caller's folder, in a shared folder (root's 0777)", kUser,
         owned(0, S_IFDIR | 0777, 0), colleaguesLink, callers, false, true},
        {"another user's link to the caller's folder, in a team folder (2775)", kUser, team, colleaguesLink, callers,
         false, true},
        {"as root, a user's link to that user's home, in a folder of another user's", 0,
         owned(kColleague, S_IFDIR | 0755, kColleague), callersLink, callers, false, true},
        {"root's link in a team folder to a root:team 2775 folder", kUser, team, rootsLink, rootShared, false, true},
        {"an own link in a team folder to a root:team 2775 folder", kUser, team, callersLink, rootShared, false,
         true},
        {"an own link in a 0775 home of a shared primary group to root's folder (~/pub -> /srv/pub)", kUser,
         owned(kUser, S_IFDIR | 0775, kSharedGroup), callersLink, owned(0, S_IFDIR | 0755, 0), false, true},
        {"an admin's link in such a home to root's folder (~/www -> /srv/www)", kUser,
         owned(kUser, S_IFDIR | 0775, kSharedGroup), rootsLink, owned(0, S_IFDIR | 0755, 0), false, true},
        {"as root, root's own link in a team folder to a root-only folder", 0, team, rootsLink, rootOnly, false,
         true},
        {"the caller's own 0775 whose gid has a second name listing another member", kAliasedUser,
         owned(kAliasedUser, S_IFDIR | 02775, kAliasedGroup), owned(kThird, S_IFLNK | 0777),
         owned(kThird, S_IFDIR | 0755), false, true},
        {"a link of an owner with no account, in a team folder", kUser, team, owned(kNoAccount, S_IFLNK | 0777),
         owned(kNoAccount, S_IFDIR | 0755), false, true},
        {"a link of the user an ACL lets write, in a 0775 folder of the caller's private group", kUser,
         owned(kUser, S_IFDIR | 0775), owned(kAclUser, S_IFLNK | 0777), owned(kAclUser, S_IFDIR | 0755), false, true,
         acl(0775, {{AccessList::user, 7, kAclUser}}, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(as(c.caller).mayFollow(c.in, c.inAcl, c.link, c.reached, false), c.follows);
        EXPECT_EQ(as(c.caller).mayFollow(c.in, c.inAcl, c.link, c.reached, true), c.followsKnown);
    }
}

// What the databases say is asked once per run, however many folders ask.
TEST(OtherUsers, EachGroupIsAnsweredOncePerRun) {
    const auto database = accounts();
    const OtherUsers users(kUser, database);
    const struct stat folder = owned(kUser, S_IFDIR | 0775);
    EXPECT_FALSE(users.mayChange(folder, AccessList{}));
    const int asked = database->questions;
    EXPECT_GT(asked, 0);
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(users.mayChange(folder, AccessList{}));
    EXPECT_EQ(database->questions, asked);
    users.forgetAnswers();
    EXPECT_FALSE(users.mayChange(folder, AccessList{}));
    EXPECT_EQ(database->questions, 2 * asked);
}

// A run that starts while the last run's question is being answered asks
// again: the answer goes to the one who asked it, and the new run sees the
// databases as they are by then (here another account has come to share
// the caller's primary group).
TEST(OtherUsers, AnAnswerAskedBeforeARunStartsIsNotKeptForIt) {
    constexpr uid_t kNewcomer = 1601;
    const struct stat folder = owned(kUser, S_IFDIR | 0775);
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    struct Case {
        const char* name;
        std::function<bool(const OtherUsers&)> ask;
    };
    const std::vector<Case> cases{
        {"the folder's group (mayChange)",
         [&](const OtherUsers& users) { return users.mayChange(folder, AccessList{}); }},
        {"a folder held, its ACL read (mayPutEntriesIn)",
         [&](const OtherUsers& users) { return users.mayPutEntriesIn(root, folder); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto database = accounts();
        const OtherUsers users(kUser, database);
        bool started = false;
        database->whileAsked = [&] {
            if (started) return;
            started = true;
            users.forgetAnswers();
        };
        EXPECT_FALSE(c.ask(users));
        ASSERT_TRUE(started);
        database->whileAsked = nullptr;
        database->user(kNewcomer, "newcomer", kPrivateGroup);
        const int asked = database->questions;
        EXPECT_TRUE(c.ask(users));
        EXPECT_GT(database->questions, asked);
    }
    ::close(root);
}

// A folder's ACL as the kernel keeps it.
TEST(OtherUsers, AnAccessListReadsAsTheKernelWritesIt) {
    const std::string bytes("\x02\x00\x00\x00"
                            "\x01\x00\x07\x00\xff\xff\xff\xff"
                            "\x02\x00\x07\x00\xd7\x06\x00\x00"
                            "\x04\x00\x05\x00\xff\xff\xff\xff"
                            "\x10\x00\x07\x00\xff\xff\xff\xff"
                            "\x20\x00\x05\x00\xff\xff\xff\xff",
                            44);
    const AccessList list = AccessList::parse(bytes);
    ASSERT_FALSE(list.unreadable);
    ASSERT_EQ(list.entries.size(), 5u);
    EXPECT_TRUE(list.allowsWriting(AccessList::user, kAclUser));
    EXPECT_FALSE(list.allowsWriting(AccessList::user, kUser));
    EXPECT_FALSE(list.allowsWriting(AccessList::groupObject));
    EXPECT_TRUE(AccessList::parse(bytes.substr(0, 40)).unreadable);
    EXPECT_TRUE(AccessList::parse("\x01\x00\x00\x00").unreadable);
}

// The system's databases read as every Debian system writes them
// (base-passwd): root is uid 0 named "root" with primary group 0, whose
// one entry is named "root" and lists no one; no other account has group
// 0; "sync" has nobody's group (65534) as its primary group; and no
// account or group has a gid far from any real one.
constexpr gid_t kRoot = 0, kNobody = 65534, kFarGroup = 3999999000u;

TEST(OtherUsers, TheSystemDatabasesReadAsDebianWritesThem) {
    const SystemAccountDatabase system;
    bool readable = false;
    const std::optional<AccountEntry> root = system.account(kRoot, readable);
    EXPECT_TRUE(readable);
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->name, "root");
    EXPECT_EQ(root->primaryGroup, kRoot);

    std::vector<GroupEntry> entries;
    ASSERT_TRUE(system.groupEntries(kRoot, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "root");
    EXPECT_TRUE(entries[0].members.empty());
    entries.push_back({});
    EXPECT_TRUE(system.groupEntries(kFarGroup, entries));
    EXPECT_TRUE(entries.empty());

    EXPECT_EQ(system.hasOtherAccountInGroup(kRoot, kRoot), std::optional<bool>(false));
    EXPECT_EQ(system.hasOtherAccountInGroup(kFarGroup, kRoot), std::optional<bool>(false));
    // A walk that stops at the first match (sync) leaves the enumeration
    // closed: the next one starts at the first entry.
    EXPECT_EQ(system.hasOtherAccountInGroup(kNobody, kNobody), std::optional<bool>(true));
    const struct passwd* next = ::getpwent();
    ASSERT_NE(next, nullptr);
    const std::string afterWalk = next->pw_name;
    ::setpwent();
    const struct passwd* first = ::getpwent();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(afterWalk, first->pw_name);
    ::endpwent();
}

// The rule on the system's databases, as above.
TEST(OtherUsers, AGroupIsPrivateOnlyWhereTheSystemDatabasesShowNoOtherUserInIt) {
    struct Case {
        const char* name;
        gid_t group;
        uid_t caller;
        bool mayHoldOthers;
    };
    const std::vector<Case> cases{
        {"root's own primary group, to root", kRoot, kRoot, false},
        {"a gid far from any real one: not the caller's primary group", kFarGroup, kRoot, true},
        {"root's group, to nobody", kRoot, kNobody, true},
        {"nobody's primary group, named otherwise and sync's too", kNobody, kNobody, true},
    };
    const SystemAccountDatabase system;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groupMayHoldOthers(system, c.group, c.caller), c.mayHoldOthers);
    }
}

}  // namespace
