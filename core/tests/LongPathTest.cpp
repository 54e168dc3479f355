#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "LongPath.h"
#include "PipelineFixtures.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

std::string readAll(int fd) {
    std::string bytes;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

// 21 levels of 200-byte names: about 4.2 kB, beyond PATH_MAX.
constexpr int kLevels = 21;
constexpr std::size_t kNameBytes = 200;

}  // namespace

TEST(LongPath, OpensStatsAndUnlinksPathsBeyondPathMax) {
    ScratchFolder folder;
    const std::string deep = deepFolder(folder.path("tree"), kLevels, kNameBytes, {{"file", "deep bytes"}});
    const std::string file = deep + "/file";
    ASSERT_GT(file.size(), static_cast<std::size_t>(PATH_MAX));
    struct stat st{};
    ASSERT_NE(::lstat(file.c_str(), &st), 0);  // what the kernel alone says
    EXPECT_EQ(errno, ENAMETOOLONG);

    ASSERT_EQ(statPath(file, st), 0) << std::strerror(errno);
    EXPECT_EQ(st.st_size, 10);
    const UniqueFd fd(openPath(file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    ASSERT_TRUE(fd) << std::strerror(errno);
    EXPECT_EQ(readAll(fd.get()), "deep bytes");
    // The same calls serve short paths and folders.
    const std::string shallow = folder.write("short", "near");
    ASSERT_EQ(statPath(shallow, st), 0);
    EXPECT_EQ(st.st_size, 4);
    ASSERT_EQ(statPath(deep, st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    EXPECT_EQ(unlinkPath(file), 0);
    EXPECT_NE(statPath(file, st), 0);
    EXPECT_EQ(errno, ENOENT);
}

TEST(LongPath, BeyondTheLeadingPartEveryStepIsARealFolder) {
    ScratchFolder folder;
    const std::string deep = deepFolder(folder.path("tree"), kLevels, kNameBytes, {{"file", "x"}});
    // The last folder level, replaced by a link to a folder and by a file.
    const std::string parent = deep.substr(0, deep.rfind('/'));
    const std::string last = deep.substr(deep.rfind('/') + 1);
    const UniqueFd parentFd(openPath(parent, O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(parentFd);
    ASSERT_EQ(::renameat(parentFd.get(), last.c_str(), parentFd.get(), "moved"), 0);
    ASSERT_EQ(::symlinkat("moved", parentFd.get(), last.c_str()), 0);
    struct stat st{};
    EXPECT_NE(statPath(deep + "/file", st), 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_LT(openPath(deep + "/file", O_RDONLY), 0);
    EXPECT_EQ(errno, ELOOP);

    ASSERT_EQ(::unlinkat(parentFd.get(), last.c_str(), 0), 0);
    const int plain = ::openat(parentFd.get(), last.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(plain, 0);
    ::close(plain);
    EXPECT_NE(statPath(deep + "/file", st), 0);
    EXPECT_EQ(errno, ENOTDIR);
}

TEST(LongPath, ALinkInTheLeadingPartIsFollowedAsInAShortPath) {
    ScratchFolder folder;
    const std::string root = folder.path("real");
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(::symlink("real", folder.path("via link").c_str()), 0);
    const std::string deep = deepFolder(root, kLevels, kNameBytes, {{"file", "through"}});
    const std::string throughLink = folder.path("via link") + deep.substr(root.size()) + "/file";
    struct stat st{};
    ASSERT_EQ(statPath(throughLink, st), 0) << std::strerror(errno);
    EXPECT_EQ(st.st_size, 7);
}

// With a trusted lead, a short path too is walked folder by folder below
// it: a link there fails with ELOOP, a link within the lead is followed.
TEST(LongPath, BelowATrustedLeadNoLinkIsFollowed) {
    ScratchFolder folder;
    const std::string root = folder.path("real");
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root + "/d").c_str(), 0700), 0);
    const int fd = ::open((root + "/d/x").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::symlink("d", (root + "/eee").c_str()), 0);
    ASSERT_EQ(::symlink("real", folder.path("rootLink").c_str()), 0);
    const std::string viaLink = folder.path("rootLink");

    struct Case {
        std::string path;
        std::size_t lead;
        int error;  // 0: the file is reached
    };
    const std::vector<Case> cases{
        {root + "/d/x", root.size(), 0},
        {root + "/eee/x", root.size(), ELOOP},             // a link below the lead
        {root + "/eee/x", root.size() + 4, 0},             // the lead takes "eee" in whole
        {root + "/eee/x", root.size() + 2, ELOOP},         // a lead ending mid-name stops at the folder before
        {viaLink + "/d/x", viaLink.size(), 0},             // the root itself behind a link
        {viaLink + "/d/x", 0, ELOOP},                      // no lead: every component
        {root + "/d/missing/x", root.size(), ENOENT},
    };
    for (const Case& c : cases) {
        const PathAt at(c.path, c.lead);
        EXPECT_EQ(at.error(), c.error) << c.path << " lead " << c.lead;
        struct stat st{};
        if (c.error == 0) {
            EXPECT_EQ(::fstatat(at.dirFd(), at.name(), &st, AT_SYMLINK_NOFOLLOW), 0) << c.path;
        }
    }
}
