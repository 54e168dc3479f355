/*
 * Tests DirectoryWalker on real temporary trees: entry order and relative paths, following links
 * without cycles, missing and pseudo-filesystem roots, trees deeper than its open-level bound,
 * stopping, and that helpers reading statuses ahead change nothing reported. walkAll and
 * reportWalk turn the callbacks into recorded lists, and onEntry's answer decides whether a
 * folder, or a link when followLinks is set, is entered. Each walker is built from a MountTable
 * loaded from the running system.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DirectoryWalker.h"

using namespace dorvane;
namespace fs = std::filesystem;

namespace {

// Makes a unique folder under /tmp through mkdtemp and removes it, with all its contents, when the
// test ends.
struct TempTree {
    fs::path root;
    TempTree() {
        char tmpl[] = "/tmp/dorvane-walk-XXXXXX";
        root = mkdtemp(tmpl);
    }
    ~TempTree() { fs::remove_all(root); }
    // Creates any missing parent folders first, then writes the content.
    void file(const std::string& rel, const std::string& content = "x") {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << content;
    }
};

struct Seen {
    std::vector<std::string> relative;
    std::vector<std::pair<std::string, int>> errors;
};

// With stopAfter at -1 the walk is never stopped. Otherwise shouldStop answers false for the first
// stopAfter polls and true from then on.
Seen walkAll(const std::string& root, bool followLinks = false, int stopAfter = -1) {
    Seen seen;
    const MountTable table = MountTable::load();
    DirectoryWalker walker(table);
    int count = 0;
    WalkCallbacks callbacks;
    callbacks.onEntry = [&](const WalkEntry& e) {
        seen.relative.emplace_back(e.relativePath);
        // Each entry's path must equal the root joined with its relative path. Comparing as
        // fs::path lets a root given with a trailing slash still match.
        EXPECT_EQ(fs::path(std::string(e.path)), fs::path(root) / std::string(e.relativePath));
        // Folders are entered; a link is entered only when followLinks is set.
        if (S_ISDIR(e.st.st_mode) || (followLinks && S_ISLNK(e.st.st_mode))) return WalkAction::descend;
        return WalkAction::next;
    };
    callbacks.onError = [&](std::string_view path, int error) { seen.errors.emplace_back(std::string(path), error); };
    callbacks.shouldStop = [&] { return stopAfter >= 0 && count++ >= stopAfter; };
    walker.walk(root, callbacks);
    return seen;
}

}  // namespace

// The expected order is by bytes: "B.txt" (0x42) sorts before "sub" and "z.txt", and the 0xFF name
// comes last. A folder comes just before its contents, and the FIFO is listed like a file.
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
    // Unfollowed, links are only listed. Followed, "link" is entered but its "loop" back to the
    // root is not, nor is real/loop, and "proc" yields nothing below it.
    EXPECT_EQ(walkAll(t.root).relative, (std::vector<std::string>{"link", "proc", "real", "real/f.txt", "real/loop"}));
    EXPECT_EQ(walkAll(t.root, true).relative,
              (std::vector<std::string>{"link", "link/f.txt", "link/loop", "proc", "real", "real/f.txt", "real/loop"}));
}

TEST(DirectoryWalker, MissingRootReportsAndPseudoRootYieldsNothing) {
    // A missing root gives one ENOENT error; /proc gives no entries at all.
    const Seen missing = walkAll("/tmp/dorvane-does-not-exist");
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0].second, ENOENT);
    const Seen proc = walkAll("/proc");
    EXPECT_TRUE(proc.relative.empty());
}

TEST(DirectoryWalker, DeepTreesWalkPastTheOpenDescriptorBound) {
    TempTree t;
    std::string rel;
    // A chain d/d/... twenty levels past kMaxOpenLevels, with a file at its foot.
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

namespace {

// What a walk reported, in order: entries with their status, errors with
// their errno (and nothing else).
struct Report {
    // Entries have error 0, and errors have their errno with zero status fields, so one list
    // records both in order.
    std::string path;
    int depth = 0;
    ino_t inode = 0;
    off_t size = 0;
    mode_t mode = 0;
    int error = 0;
    bool operator==(const Report&) const = default;
};

std::vector<Report> reportWalk(DirectoryWalker& walker, const std::string& root, bool followLinks) {
    std::vector<Report> reports;
    WalkCallbacks callbacks;
    callbacks.onEntry = [&](const WalkEntry& e) {
        reports.push_back({std::string(e.path), e.depth, e.st.st_ino, e.st.st_size, e.st.st_mode, 0});
        if (S_ISDIR(e.st.st_mode) || (followLinks && S_ISLNK(e.st.st_mode))) return WalkAction::descend;
        return WalkAction::next;
    };
    callbacks.onError = [&](std::string_view path, int error) { reports.push_back({std::string(path), 0, 0, 0, 0, error}); };
    walker.walk(root, callbacks);
    return reports;
}

// Folders of a few hundred files each, in long runs between subfolders, with
// links (dangling, to a file, to a sibling folder, to an ancestor) and a FIFO
// among the files.
void fillMixedTree(TempTree& t) {
    char name[32];
    // Five top folders of 400 files sized i % 7. At i = 75, 225 and 375, a subfolder of 120 files
    // plus inner/deep sits mid-run. Each top folder then yields 776 entries with links unfollowed,
    // 3880 in all.
    for (int top = 0; top < 5; ++top) {
        const std::string folder = "top" + std::to_string(top);
        for (int i = 0; i < 400; ++i) {
            std::snprintf(name, sizeof name, "/f%04d", i);
            t.file(folder + name, std::string(static_cast<std::size_t>(i % 7), 'x'));
            if (i % 150 == 75) {  // a subfolder in the middle of the run
                std::snprintf(name, sizeof name, "/f%04dsub", i);
                for (int j = 0; j < 120; ++j) t.file(folder + name + "/g" + std::to_string(j), std::string(j % 3, 'y'));
                t.file(folder + name + "/inner/deep");
            }
        }
        const fs::path base = t.root / folder;
        // One link of each kind per top folder, plus a FIFO. Only the dangling link has no target
        // to read when links are followed.
        fs::create_symlink("/does-not-exist/dorvane", base / "f0050-dangling");
        fs::create_symlink(base / "f0001", base / "f0060-file");
        fs::create_directory_symlink(base / "f0075sub", base / "f0090-sibling");
        fs::create_directory_symlink(t.root, base / "f0100-root");
        // "..", resolved from the link's folder, points at the root.
        fs::create_directory_symlink("..", base / "f0110-parent");
        ASSERT_EQ(mkfifo((base / "f0120-fifo").c_str(), 0600), 0);
    }
}

}  // namespace

TEST(DirectoryWalker, ReadingStatusesAheadChangesNothingReported) {
    TempTree t;
    fillMixedTree(t);
    const MountTable table = MountTable::load();
    for (const bool followLinks : {false, true}) {
        SCOPED_TRACE(followLinks ? "links followed" : "links not followed");
        // Zero helpers gives the reference walk, which every helper count must match exactly.
        DirectoryWalker inlineWalker(table, 0);
        const std::vector<Report> expected = reportWalk(inlineWalker, t.root, followLinks);
        ASSERT_GT(expected.size(), 3500u);
        EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const Report& r) { return r.error != 0; }),
                  followLinks ? 5 : 0);  // the dangling links
        for (const std::size_t helpers : {1u, 3u, 7u}) {
            SCOPED_TRACE(helpers);
            DirectoryWalker walker(table, helpers);
            EXPECT_EQ(reportWalk(walker, t.root, followLinks), expected);
            // The second walk on the same walker runs with its helpers already started.
            EXPECT_EQ(reportWalk(walker, t.root, followLinks), expected);  // with the helpers already started
        }
        DirectoryWalker defaultWalker(table);
        EXPECT_EQ(reportWalk(defaultWalker, t.root, followLinks), expected);
    }
}

// The 100 "b" files sort after "a". Once "a/inside" is reported, they are rewritten to the 5-byte
// "grown", so a reported size of 5 shows the status was read after "a" was walked.
TEST(DirectoryWalker, StatusesAreReadAfterEveryEarlierSiblingFolderWasWalked) {
    // While the walk is inside "a", the files after it grow; the walk must
    // report their new sizes.
    TempTree t;
    t.file("a/inside");
    std::vector<fs::path> later;
    char name[16];
    for (int i = 0; i < 100; ++i) {
        std::snprintf(name, sizeof name, "b%03d", i);
        t.file(name);
        later.push_back(t.root / name);
    }
    const MountTable table = MountTable::load();
    DirectoryWalker walker(table, 3);
    std::vector<off_t> sizes;
    WalkCallbacks callbacks;
    callbacks.onEntry = [&](const WalkEntry& e) {
        if (e.relativePath == "a/inside")
            for (const auto& path : later) std::ofstream(path) << "grown";
        // Depth 0 with a name other than "a" picks out the 100 top-level files.
        if (e.depth == 0 && e.name != "a") sizes.push_back(e.st.st_size);
        return S_ISDIR(e.st.st_mode) ? WalkAction::descend : WalkAction::next;
    };
    walker.walk(t.root, callbacks);
    EXPECT_EQ(sizes, std::vector<off_t>(100, 5));
}

TEST(DirectoryWalker, AStopInALongRunOfFilesEndsTheWalkAtOnce) {
    TempTree t;
    for (int i = 0; i < 2000; ++i) t.file("many/f" + std::to_string(10000 + i));
    t.file("z/after");
    const MountTable table = MountTable::load();
    struct Case {
        bool byShouldStop;  // else by WalkAction::stop
        int stopAt;         // entries handed out before the stop
    };
    // Each case stops either through shouldStop once a given number of entries has passed, or
    // through onEntry returning stop. afterStop counts any callback after that point and must stay
    // 0.
    for (const Case c : {Case{true, 1}, Case{true, 100}, Case{true, 1500}, Case{false, 1}, Case{false, 777}}) {
        SCOPED_TRACE(std::to_string(c.stopAt) + (c.byShouldStop ? " polled" : " returned"));
        DirectoryWalker walker(table, 3);
        int entries = 0, afterStop = 0;
        bool stopped = false;
        WalkCallbacks callbacks;
        callbacks.onEntry = [&](const WalkEntry& e) {
            if (stopped) ++afterStop;
            ++entries;
            if (!c.byShouldStop && entries == c.stopAt) {
                stopped = true;
                return WalkAction::stop;
            }
            return S_ISDIR(e.st.st_mode) ? WalkAction::descend : WalkAction::next;
        };
        callbacks.onError = [&](std::string_view, int) { ++afterStop; };
        callbacks.shouldStop = [&] {
            if (stopped) ++afterStop;
            // Once set, stopped stays set, so any later poll would both count against afterStop
            // and say stop.
            stopped = stopped || (c.byShouldStop && entries == c.stopAt);
            return stopped;
        };
        // walk returns true in each of these stopped runs.
        EXPECT_TRUE(walker.walk(t.root, callbacks));
        EXPECT_EQ(entries, c.stopAt);
        EXPECT_EQ(afterStop, 0);  // the stop was the last call

    }
}
