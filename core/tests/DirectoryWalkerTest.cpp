#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DirectoryWalker.h"

using namespace dorvane;
namespace fs = std::filesystem;

namespace {

struct TempTree {
    fs::path root;
    TempTree() {
        char tmpl[] = "/tmp/dorvane-walk-XXXXXX";
        root = mkdtemp(tmpl);
    }
    ~TempTree() { fs::remove_all(root); }
    void file(const std::string& rel, const std::string& content = "x") {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << content;
    }
};

struct Seen {
    std::vector<std::string> relative;
    std::vector<std::pair<std::string, int>> errors;
};

Seen walkAll(const std::string& root, bool followLinks = false, int stopAfter = -1) {
    Seen seen;
    const MountTable table = MountTable::load();
    DirectoryWalker walker(table);
    int count = 0;
    WalkCallbacks callbacks;
    callbacks.onEntry = [&](const WalkEntry& e) {
        seen.relative.emplace_back(e.relativePath);
        EXPECT_EQ(fs::path(std::string(e.path)), fs::path(root) / std::string(e.relativePath));
        if (S_ISDIR(e.st.st_mode) || (followLinks && S_ISLNK(e.st.st_mode))) return WalkAction::descend;
        return WalkAction::next;
    };
    callbacks.onError = [&](std::string_view path, int error) { seen.errors.emplace_back(std::string(path), error); };
    callbacks.shouldStop = [&] { return stopAfter >= 0 && count++ >= stopAfter; };
    walker.walk(root, callbacks);
    return seen;
}

}  // namespace

TEST(DirectoryWalker, VisitsEveryEntryInByteOrderWithRelativePaths) {
    TempTree t;
    t.file("b.txt");
    t.file("a/z.txt");
    t.file("a/B.txt");
    t.file("a/sub/deep.txt");
    t.file("\xff-odd");
    ASSERT_EQ(mkfifo((t.root / "pipe").c_str(), 0600), 0);
    const Seen seen = walkAll(t.root.string() + "/");
    EXPECT_EQ(seen.relative, (std::vector<std::string>{"a", "a/B.txt", "a/sub", "a/sub/deep.txt", "a/z.txt", "b.txt",
                                                       "pipe", "\xff-odd"}));
    EXPECT_TRUE(seen.errors.empty());
}

TEST(DirectoryWalker, FollowsLinksOnlyWhenAskedAndNeverInACycle) {
    TempTree t;
    t.file("real/f.txt");
    fs::create_directory_symlink(t.root / "real", t.root / "link");
    fs::create_directory_symlink(t.root, t.root / "real/loop");
    fs::create_directory_symlink("/proc", t.root / "proc");
    EXPECT_EQ(walkAll(t.root).relative, (std::vector<std::string>{"link", "proc", "real", "real/f.txt", "real/loop"}));
    EXPECT_EQ(walkAll(t.root, true).relative,
              (std::vector<std::string>{"link", "link/f.txt", "link/loop", "proc", "real", "real/f.txt", "real/loop"}));
}

TEST(DirectoryWalker, MissingRootReportsAndPseudoRootYieldsNothing) {
    const Seen missing = walkAll("/tmp/dorvane-does-not-exist");
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0].second, ENOENT);
    const Seen proc = walkAll("/proc");
    EXPECT_TRUE(proc.relative.empty());
}

TEST(DirectoryWalker, DeepTreesWalkPastTheOpenDescriptorBound) {
    TempTree t;
    std::string rel;
    for (int i = 0; i < DirectoryWalker::kMaxOpenLevels + 20; ++i) rel += (i ? "/d" : "d");
    t.file(rel + "/leaf");
    const Seen seen = walkAll(t.root);
    ASSERT_FALSE(seen.relative.empty());
    EXPECT_EQ(seen.relative.back(), rel + "/leaf");
    EXPECT_TRUE(seen.errors.empty());
}

TEST(DirectoryWalker, StopsWhenAsked) {
    TempTree t;
    for (char c = 'a'; c < 'k'; ++c) t.file(std::string(1, c));
    EXPECT_EQ(walkAll(t.root, false, 3).relative.size(), 3u);
}
