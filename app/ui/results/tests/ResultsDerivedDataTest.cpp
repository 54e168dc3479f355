/*
 * Tests the pure helpers behind the results view. sourceRows sums what each source could reclaim,
 * counting only files after a group's first, which is the one kept. filteredGroups narrows groups
 * by source and by case-insensitive path search, then sorts them stably. ResultsGroupIndex caches
 * per-group ids, reclaimable bytes, depths and lowered paths, and the source colors follow a
 * source's position in the row order.
 */
#include <gtest/gtest.h>

#include "ResultsDerivedData.h"
#include "ResultsFixtures.h"
#include "SourceNameTable.h"

using namespace dorvane;
using dorvane::testing::file;
using dorvane::testing::group;

namespace {

// Three sources listed under fixed names; tests compare rows against these ids and names.
struct Sources {
    Uuid a = Uuid::generate(), b = Uuid::generate(), c = Uuid::generate();
    SourceNameTable names;
    Sources() {
        ScanSource s;
        s.id = a, s.displayName = "A", names.addListedSource(s);
        s.id = b, s.displayName = "B", names.addListedSource(s);
        s.id = c, s.displayName = "C", names.addListedSource(s);
    }
};

// Builds a fresh index from the same groups on each call, so filteredGroups always sees an index
// that matches its input.
std::vector<int> filtered(const std::vector<DuplicateGroup>& groups, GroupFilter filter) {
    return filteredGroups(groups, ResultsGroupIndex(groups), filter);
}

}  // namespace

TEST(SourceRows, CountNonFirstFilesAndEveryGroupASourceTouches) {
    Sources s;
    const std::vector<DuplicateGroup> groups{
        group({file("/a/1", 100, s.a), file("/b/1", 100, s.b)}),
        group({file("/b/2", 50, s.b), file("/b/3", 50, s.b), file("/c/1", 50, s.c)}),
        group({file("/c/lonely", 5, s.c)}),  // fewer than two files: ignored
    };
    // Group 0 keeps /a/1, so B gets 100 bytes in 1 file. Group 1 keeps /b/2, so B gets 50 more and
    // C gets 50. That gives B 150, 2, 2. A touches group 0 through its kept file only, so its row
    // is 0, 0, 1. The single-file group adds nothing to C.
    const auto rows = sourceRows(groups, s.names);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (SourceReclaimRow{s.b, "B", 150, 2, 2}));
    EXPECT_EQ(rows[1], (SourceReclaimRow{s.c, "C", 50, 1, 1}));
    EXPECT_EQ(rows[2], (SourceReclaimRow{s.a, "A", 0, 0, 1}));
    EXPECT_TRUE(sourceRows({}, s.names).empty());
}

TEST(SourceRows, EqualBytesKeepTheOrderSourcesFirstAppearIn) {
    Sources s;
    const std::vector<DuplicateGroup> groups{
        group({file("/c/1", 10, s.c), file("/b/1", 10, s.b)}),
        group({file("/a/1", 10, s.a), file("/c/2", 10, s.c)}),
    };
    // C and B both reclaim 10, and C's file appears first in the input, so the tie keeps that
    // order; A reclaims nothing.
    const auto rows = sourceRows(groups, s.names);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, s.c);  // 10 bytes, seen first
    EXPECT_EQ(rows[1].id, s.b);  // 10 bytes
    EXPECT_EQ(rows[2].id, s.a);  // 0 bytes
}

TEST(SourceNames, StateNameWinsThenListThenUnknown) {
    SourceNameTable names;
    ScanSource listed;
    listed.displayName = "Listed";
    names.addListedSource(listed);
    ScanSource other = listed;
    other.displayName = "Later duplicate";
    // The second listing of the same id does not replace the first name.
    names.addListedSource(other);
    EXPECT_EQ(names.name(listed.id), "Listed");
    ScanSource authorized = listed;
    authorized.displayName = "Authorized";
    // A name from the authorized state overrides the listed one.
    names.addAuthorizedSource(listed.id, authorized);
    EXPECT_EQ(names.name(listed.id), "Authorized");
    EXPECT_EQ(names.name(Uuid::generate()), "Unknown source");
}

TEST(FilteredGroups, SearchIgnoresCaseAndMatchesThroughThePath) {
    Sources s;
    const std::vector<DuplicateGroup> groups{
        group({file("/home/u/photos/IMG_1.jpg", 10, s.a), file("/home/u/backup/IMG_1.jpg", 10, s.a)}),
        group({file("/home/u/My Docs/x.txt", 10, s.a), file("/home/u/docs/x.txt", 10, s.a)}),
        group({file("/home/u/music/Ärger.mp3", 10, s.a), file("/home/u/old/ärger.mp3", 10, s.a)}),
        group({file(std::string("/home/u/bad\xff/n.bin"), 10, s.a), file("/home/u/n.bin", 10, s.a)}),
    };
    struct Case {
        QString text;
        std::vector<int> expected;
    } cases[] = {
        {"PHOTO", {0}},
        {" ", {1}},
        {"/", {0, 1, 2, 3}},
        {"u/my d", {1}},       // across a folder name and the separator
        {"ÄRGER", {2}},        // full lower-case mapping, not ASCII only
        {"img_1.JPG", {0}},
        {"nothing", {}},
        {"", {0, 1, 2, 3}},
        {QString(QChar(0)), {}},
        {QString::fromUtf8("\xef\xbf\xbd"), {3}},  // an invalid byte reads as U+FFFD
    };
    // Each case searches every group with no source filter. A group matches when any of its
    // lowered paths contains the lowered text, so a space matches only the My Docs path and an
    // empty text matches all. An invalid byte in a path is lowered to the replacement character,
    // so group 3 matches it.
    for (const auto& c : cases) {
        EXPECT_EQ(filtered(groups, {std::nullopt, c.text, ResultsSortMode::reclaimable}), c.expected)
            << c.text.toStdString();
    }
}

TEST(FilteredGroups, SourceFilterNeedsANonFirstFileOfThatSource) {
    Sources s;
    const std::vector<DuplicateGroup> groups{
        group({file("/a/1", 100, s.a), file("/b/1", 100, s.b)}),
        group({file("/b/2", 50, s.b), file("/b/3", 50, s.b), file("/c/1", 50, s.c)}),
    };
    // A is only ever a first file, so filtering by A leaves nothing. B has a non-first file in
    // both groups, and C only in group 1.
    EXPECT_EQ(filtered(groups, {s.a, "", ResultsSortMode::reclaimable}), std::vector<int>{});
    EXPECT_EQ(filtered(groups, {s.b, "", ResultsSortMode::reclaimable}), (std::vector<int>{0, 1}));
    EXPECT_EQ(filtered(groups, {s.c, "", ResultsSortMode::reclaimable}), std::vector<int>{1});
    EXPECT_EQ(displayedReclaimableBytes(groups[0], s.a), 0);
    // Only /b/3 counts here, since /b/2 is the kept first file: 50 bytes. With no source, /b/3 and
    // /c/1 add up to 100.
    EXPECT_EQ(displayedReclaimableBytes(groups[1], s.b), 50);
    EXPECT_EQ(displayedReclaimableBytes(groups[1], std::nullopt), 100);
    EXPECT_EQ(displayedFiles(groups[1], s.b).size(), 2u);  // the first file included
    EXPECT_EQ(displayedFiles(groups[1], s.a).size(), 0u);
    EXPECT_EQ(displayedFileCount(groups[1], std::nullopt), 3);
}

TEST(FilteredGroups, SortsAreStableWithoutSecondaryKeys) {
    Sources s;
    const std::vector<DuplicateGroup> groups{
        group({file("/x/y/z/a", 10, s.a), file("/x/y/z/b", 10, s.a)}),                     // depth 4, 2 files, 10
        group({file("/x/y/a", 30, s.a), file("/x/y/z/b", 30, s.a), file("/q/r/s/t", 30, s.a)}),  // depth 3, 3 files, 60
        group({file("/x/y/z/c", 5, s.a), file("/x/y/z/d", 5, s.a), file("/x/y/z/e", 5, s.a)}),   // depth 4, 3 files, 10
        group({file("/x/y/z/f", 40, s.a), file("/x/y/z/g", 40, s.a)}),                     // depth 4, 2 files, 40
    };
    // Reclaimable is size times files after the first: 10, 60, 10, 40. Sorted descending that
    // gives 1, 3, then 0 before 2, since the tie keeps input order.
    EXPECT_EQ(filtered(groups, {std::nullopt, "", ResultsSortMode::reclaimable}), (std::vector<int>{1, 3, 0, 2}));
    // Groups 1 and 2 have three files and 0 and 3 have two; each tie stays in input order.
    EXPECT_EQ(filtered(groups, {std::nullopt, "", ResultsSortMode::fileCount}), (std::vector<int>{1, 2, 0, 3}));
    // Group 1 holds the shallowest path, /x/y/a, and the other three tie and keep their order.
    EXPECT_EQ(filtered(groups, {std::nullopt, "", ResultsSortMode::pathDepth}), (std::vector<int>{1, 0, 2, 3}));
}

TEST(GroupIndex, DepthCountsTheRootAndEveryName) {
    EXPECT_EQ(ResultsGroupIndex::pathDepth("/"), 1);
    EXPECT_EQ(ResultsGroupIndex::pathDepth("/a"), 2);
    EXPECT_EQ(ResultsGroupIndex::pathDepth("/a/b.txt"), 3);
    // Repeated and trailing slashes add no empty names: root, a and b make 3.
    EXPECT_EQ(ResultsGroupIndex::pathDepth("//a///b/"), 3);
    EXPECT_EQ(ResultsGroupIndex::loweredPath("/A/b/ÉTÉ"), "/a/b/été");
    // The invalid byte becomes the UTF-8 replacement character, which the search tests rely on.
    EXPECT_EQ(ResultsGroupIndex::loweredPath("/X\xff"), "/x\xef\xbf\xbd");
}

TEST(GroupIndex, IdsAndReclaimableBytesWithTheFirstFileKept) {
    Sources s;
    const std::vector<DuplicateGroup> groups{
        group({file("/a", 7, s.a), file("/b", 7, s.a), file("/c", 7, s.a)}),
        group({}),
    };
    const ResultsGroupIndex index(groups);
    EXPECT_EQ(index[0].id, groups[0].id());
    // Three files of 7 bytes with the first kept leave 2 x 7 = 14; an empty group reclaims 0.
    EXPECT_EQ(index[0].reclaimable, 14);
    EXPECT_EQ(index[1].reclaimable, 0);
    EXPECT_EQ(index.indexOf(groups[1].id()), 1);
    EXPECT_EQ(index.indexOf("nope"), -1);
}

TEST(SourceColors, PositionsCycleThroughThePaletteAfterTheAccent) {
    std::vector<SourceReclaimRow> rows;
    for (int i = 0; i < 10; ++i) rows.push_back({Uuid::generate(), "", 0, 0, 0});
    const auto order = sourceOrder(rows);
    const SourceColor expected[] = {SourceColor::accent, SourceColor::blue,   SourceColor::mint,
                                    SourceColor::teal,   SourceColor::orange, SourceColor::pink,
                                    SourceColor::indigo, SourceColor::cyan,   SourceColor::green,
                                    SourceColor::blue};
    // Position 0 takes the accent and positions 1 to 8 take the eight palette colors in turn;
    // position 9 wraps back to blue.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(sourceColorSlot(rows[static_cast<std::size_t>(i)].id, order), expected[i]) << i;
    // No source, or an id missing from the order, falls back to the accent.
    EXPECT_EQ(sourceColorSlot(std::nullopt, order), SourceColor::accent);
    EXPECT_EQ(sourceColorSlot(Uuid::generate(), order), SourceColor::accent);
}
