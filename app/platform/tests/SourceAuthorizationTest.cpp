/*
 * Tests how sources are authorised and described: the source state a bookmark resolves to, lexical
 * path cleanup, volume-or-folder inference, the duplicate-source notice and sandbox detection. The
 * state test runs a table of situations against a FakeBookmarkService. It builds a fresh fake and
 * ScanSource for each row, so nothing carries from one row to the next. Every test uses its own
 * QTemporaryDir except the sandbox test, which changes an environment variable and restores it at
 * the end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "FakeBookmarkService.h"
#include "SourceAuthorization.h"

using namespace dorvane;
using dorvane::test::FakeBookmarkService;

namespace {

// One row per situation: the inputs (bookmark text, fake relocation, denial, sandbox flag)
// followed by the state expected from resolveSourceState.
struct StateRow {
    const char* name;
    std::string bookmark;  // the source's bookmark text; "@" stands for the existing folder
    // When set, the fake's relocated table maps this row's bookmark text to the existing folder;
    // relocatedToMissing maps it to the path that does not exist.
    bool relocatedToExisting;
    bool relocatedToMissing;
    bool accessDenied;
    bool sandboxed;
    SourceStatus status;
    bool hasURL;
    bool stale;
    std::string_view message;
};

}  // namespace

// Some rows show the precedence of the statuses. "stale" is denied and sandboxed, yet stale wins
// over needsPermission. "denied outside the sandbox" is still ready, because a denial only costs
// permission when sandboxed is true.
TEST(SourceStateTest, EachSituationGivesItsRow) {
    QTemporaryDir dir;
    // encodeName gives the path as file-system bytes, so the fake's keys match the bytes the
    // resolver sees.
    const std::string existing = QFile::encodeName(dir.path()).toStdString();
    // This path is never created, so it stands for a bookmarked location that no longer exists.
    const std::string gone = existing + "/gone";
    const std::vector<StateRow> rows = {
        {"unresolvable", "not a bookmark", false, false, false, true, SourceStatus::needsPermission, false, false,
         kBookmarkUnresolvedMessage},
        {"missing", "bookmark:" + gone, false, false, false, false, SourceStatus::missing, true, false, kLocationMissingMessage},
        {"missing and stale", "moved", false, true, false, false, SourceStatus::missing, true, true, kLocationMissingMessage},
        {"stale", "moved", true, false, true, true, SourceStatus::stale, true, true, kBookmarkStaleMessage},
        {"denied in the sandbox", "@", false, false, true, true, SourceStatus::needsPermission, true, false,
         kAccessDeniedMessage},
        {"denied outside the sandbox", "@", false, false, true, false, SourceStatus::ready, true, false, kReadyMessage},
        {"ready", "@", false, false, false, true, SourceStatus::ready, true, false, kReadyMessage},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeBookmarkService bookmarks;
        ScanSource source;
        // "@" becomes the fake's bookmark data for the real folder. Every other text is stored
        // byte for byte as the bookmark.
        source.bookmarkData = row.bookmark == "@" ? FakeBookmarkService::dataFor(existing)
                                                  : Bytes(row.bookmark.begin(), row.bookmark.end());
        if (row.relocatedToExisting) bookmarks.relocated[row.bookmark] = existing;
        if (row.relocatedToMissing) bookmarks.relocated[row.bookmark] = gone;
        if (row.accessDenied) bookmarks.denied.insert(existing);

        const SourceAuthorizationState state = resolveSourceState(source, bookmarks, row.sandboxed);
        EXPECT_EQ(state.id, source.id);
        EXPECT_EQ(state.source, source);
        EXPECT_EQ(state.status, row.status);
        EXPECT_EQ(state.url.has_value(), row.hasURL);
        EXPECT_EQ(state.isBookmarkStale, row.stale);
        EXPECT_EQ(state.statusMessage, row.message);
        // After each resolve, every path the probe opened must be back at an open count of zero,
        // whatever status came out.
        for (const auto& [path, open] : bookmarks.openAccess) EXPECT_EQ(open, 0) << "probe left access open on " << path;
    }
}

TEST(SourceStateTest, ReadyProbeOpensAndClosesAccessOnce) {
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.path()).toStdString();
    FakeBookmarkService bookmarks;
    ScanSource source;
    source.bookmarkData = FakeBookmarkService::dataFor(path);
    EXPECT_EQ(resolveSourceState(source, bookmarks, false).url, FileURL(path));
    // Checking count first matters, because operator[] below would insert a zero entry and hide a
    // probe that never opened access.
    ASSERT_EQ(bookmarks.openAccess.count(path), 1u);
    EXPECT_EQ(bookmarks.openAccess[path], 0);
}

// Cleanup is purely textual. Trailing and repeated separators go, ".." past the root stays at "/"
// (e.g. "/a/b/../../.." gives "/"), and bytes that are not UTF-8 pass through untouched.
TEST(StandardizedPathTest, RemovesDotsAndSeparatorsWithoutResolvingLinks) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/u/Photos", "/home/u/Photos"},
        {"/home/u/Photos/", "/home/u/Photos"},
        {"/home//u/./Photos", "/home/u/Photos"},
        {"/home/u/x/../Photos", "/home/u/Photos"},
        {"/..", "/"},
        {"/", "/"},
        {"//", "/"},
        {"/a/b/../../..", "/"},
        {std::string("/h\xff/\xc3\xa9"), std::string("/h\xff/\xc3\xa9")},  // bytes stay as they are
        {"/home/u/Caf\xc3\xa9", "/home/u/Caf\xc3\xa9"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(standardizedPath(in), out) << in;
    // Composed and decomposed forms are different bytes and stay different.
    EXPECT_NE(standardizedPath("/Caf\xc3\xa9"), standardizedPath("/Cafe\xcc\x81"));
}

// "/" counts as a volume even with no known mount point. Other paths count only when they equal
// their mount point (a trailing slash is ignored) under /media, /run/media or /mnt.
TEST(InferredKindTest, RootAndExternalMountPointsAreVolumes) {
    using K = ScanSourceKind;
    struct Case {
        const char* path;
        std::optional<std::string> mountPoint;
        K expected;
    };
    const std::vector<Case> cases = {
        {"/", std::nullopt, K::volume},
        {"/", "/", K::volume},
        {"/media/u/DISK", "/media/u/DISK", K::volume},
        {"/media/u/DISK/", "/media/u/DISK", K::volume},
        {"/run/media/u/Backup", "/run/media/u/Backup", K::volume},
        {"/mnt/data", "/mnt/data", K::volume},
        {"/media/u/DISK/Photos", "/media/u/DISK", K::folder},  // a folder inside a volume
        {"/mnt/data", "/", K::folder},                          // a plain folder, not mounted there
        {"/media/u/DISK", std::nullopt, K::folder},             // not mounted now
        {"/home/u/Photos", "/home", K::folder},                 // a mount outside the volume areas
        {"/home/u", "/", K::folder},
    };
    for (const auto& c : cases) EXPECT_EQ(inferredKind(c.path, c.mountPoint, K::folder), c.expected) << c.path;
}

// Names are the last path components counted once each, so "/a/Photos" and "/b/Photos" make 1. At
// most three are listed in sorted order, then "and N more". For example, the six paths e, d, c, b,
// a, a give 5 names: a, b, c and 2 more.
TEST(DuplicateNoticeTest, CountsDistinctNamesAndListsThreeSorted) {
    auto urls = [](std::vector<std::string> paths) {
        std::vector<FileURL> out;
        for (auto& p : paths) out.emplace_back(p);
        return out;
    };
    struct Case {
        std::vector<std::string> paths;
        const char* message;
        const char* informative;
    };
    const std::vector<Case> cases = {
        {{"/a/Photos"}, "Source already in the list", "Skipped 1 duplicate source: Photos."},
        {{"/a/Photos", "/b/Photos"}, "Source already in the list", "Skipped 1 duplicate source: Photos."},
        {{"/x/b", "/x/A"}, "Sources already in the list", "Skipped 2 duplicate sources: A, b."},
        {{"/x/c", "/x/b", "/x/a"}, "Sources already in the list", "Skipped 3 duplicate sources: a, b, c."},
        {{"/x/d", "/x/c", "/x/b", "/x/a"}, "Sources already in the list", "Skipped 4 duplicate sources: a, b, c and 1 more."},
        {{"/x/e", "/x/d", "/x/c", "/x/b", "/x/a", "/y/a"},
         "Sources already in the list",
         "Skipped 5 duplicate sources: a, b, c and 2 more."},
    };
    // An empty list gives no notice at all.
    EXPECT_FALSE(duplicateSourcesNotice({}));
    for (const auto& c : cases) {
        const auto notice = duplicateSourcesNotice(urls(c.paths));
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->messageText, c.message);
        EXPECT_EQ(notice->informativeText, c.informative);
        EXPECT_EQ(notice->buttonTitle, "OK");
    }
}

// The original value and whether it was set are saved first, so the variable can be restored
// exactly, including staying unset.
TEST(SandboxTest, ContainerVariableMarksTheSandboxWhateverItsValue) {
    const QByteArray saved = qgetenv("APP_SANDBOX_CONTAINER_ID");
    const bool had = qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    // The false case is only checked without FLATPAK_ID, so a run inside such an environment does
    // not fail it.
    if (!qEnvironmentVariableIsSet("FLATPAK_ID")) {
        EXPECT_FALSE(detectSandboxedEnvironment());
    }
    // An empty value still counts as set, which is what marks the sandbox.
    qputenv("APP_SANDBOX_CONTAINER_ID", "");
    EXPECT_TRUE(detectSandboxedEnvironment());
    if (had) {
        qputenv("APP_SANDBOX_CONTAINER_ID", saved);
    } else {
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
    }
}
