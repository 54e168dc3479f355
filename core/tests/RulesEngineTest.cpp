/*
 * Unit tests for the rules engine that picks, in each duplicate group, the one file to keep and
 * the files to offer for the Trash. Small helpers build file records and groups and run the
 * engine. They keep the groups alive beside the summary, because each selection points back into
 * the group it came from. The tests cover: every keep rule and tie-breaker, with path order as the
 * last resort; the explanation sentence; the order of the trash list and the summed sizes; records
 * that name the same file twice; and files with other hard links, which free nothing.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "RulesEngine.h"

using namespace dorvane;

namespace {

// A record whose relative path is the absolute path below its first two components.
FileRecord file(const std::string& path, double modDate = 0, std::int64_t size = 10) {
    FileRecord r;
    r.url = FileURL(path);
    // Skips past the second and third slashes, so "/h/u/a" gives 2, then 4, and a relative path of
    // "a". "/media/u/ab" gives "ab", which is why paths on different roots can tie on length
    // below.
    const auto third = path.find('/', path.find('/', 1) + 1);
    r.relativePath = path.substr(third + 1);
    r.modDate = Date{modDate};
    r.size = size;
    return r;
}

// Every group made here has the same 32-byte hash of 0xAB bytes; the trash-list test expects the
// group ID "abababababababab" from it.
DuplicateGroup group(std::vector<FileRecord> files) { return {Bytes(32, 0xAB), std::move(files)}; }

// Groups and the selections that read them.
struct Evaluated {
    std::vector<DuplicateGroup> groups;
    SelectionSummary summary;
};

// The engine is run only after the groups sit in `out`, so each selection's group pointer refers
// to `out.groups`; the trash-list test checks this against `&groups[0]`.
Evaluated evaluate(std::vector<DuplicateGroup> groups, const RulesConfiguration& config = RulesConfiguration::defaults()) {
    Evaluated out{std::move(groups), {}};
    out.summary = RulesEngine{}.evaluate(out.groups, config);
    return out;  // moving the groups keeps their records in place
}

// One group's only selection (a failure when there is not exactly one).
struct SelectedOne {
    Evaluated evaluated;
    const GroupSelection& selection() const {
        // Throws instead of indexing, so a wrong count fails the test as an exception rather than
        // reading past the end.
        if (evaluated.summary.selections.size() != 1) throw std::runtime_error("not exactly one selection");
        return evaluated.summary.selections.front();
    }
};

SelectedOne selectOne(std::vector<FileRecord> files, const RulesConfiguration& config) {
    return {evaluate({group(std::move(files))}, config)};
}

}  // namespace

TEST(RulesEngine, GroupsOfFewerThanTwoFilesGiveNoSelection) {
    const RulesEngine engine;
    EXPECT_TRUE(engine.evaluate({}, RulesConfiguration::defaults()).selections.empty());
    // A one-file group and an empty group both yield no selection, and with nothing selected no
    // bytes are counted.
    const auto [groups, summary] = evaluate({group({file("/h/u/a")}), group({})});
    EXPECT_TRUE(summary.selections.empty());
    EXPECT_EQ(summary.bytesToTrash(), 0);
}

// Each case gives two files in a fixed order and names the one to keep. The other file must then
// be the single one offered for the Trash.
TEST(RulesEngine, EachRuleDecidesOrFallsBackToPathOrder) {
    using K = KeepRule;
    using T = TieBreakerRule;
    const RulesConfiguration pathThenDisk{K::newestModified, {T::shortestPath, T::preferInternalVolume}};
    const RulesConfiguration oldestThenNewest{K::oldestModified, {T::newestModified}};
    const std::string precomposed = "/h/u/a/\xC3\xA9.txt", decomposed = "/h/u/a/e\xCC\x81.txt";
    struct Case {
        const char* name;
        RulesConfiguration config;
        FileRecord a, b;  // given in this order
        std::string kept;
    };
    // When the rules tie, the earlier path is kept whatever the given order, e.g. "/h/u/a" over
    // "/h/u/b". In "first tie-breaker decides" the relative path "ab" beats "abc" although
    // "/media/u/ab" is the longer full path, so the internal-disk tie-breaker is never reached. In
    // "primary before tie-breakers", the older file is kept even though the newest-modified
    // tie-breaker would choose the other one.
    const std::vector<Case> cases = {
        {"newest", {K::newestModified, {}}, file("/h/u/a", 1), file("/h/u/b", 2), "/h/u/b"},
        {"oldest", {K::oldestModified, {}}, file("/h/u/a", 2), file("/h/u/b", 1), "/h/u/b"},
        {"equal dates: path order", {K::newestModified, {}}, file("/h/u/b", 5), file("/h/u/a", 5), "/h/u/a"},
        {"perceived characters", {K::shortestPath, {}}, file("/h/u/a/bc.txt"), file(precomposed), precomposed},
        {"é spellings tie on length, then bytes", {K::shortestPath, {}}, file(precomposed), file(decomposed), decomposed},
        {"internal beats external", {K::preferInternalVolume, {}}, file("/media/u/Backup/x"), file("/h/u/x"), "/h/u/x"},
        {"run/media and mnt are external", {K::preferInternalVolume, {}}, file("/run/media/u/A/x"), file("/mnt/b/x"),
         "/mnt/b/x"},
        {"two external volumes tie", {K::preferInternalVolume, {}}, file("/media/u/B/x"), file("/media/u/A/x"),
         "/media/u/A/x"},
        {"Downloads last", {K::preferOutsideDownloads, {}}, file("/h/u/Downloads/x"), file("/h/u/Documents/x"),
         "/h/u/Documents/x"},
        {"a file named Downloads", {K::preferOutsideDownloads, {}}, file("/a/u/Downloads"), file("/h/u/Documents/x"),
         "/h/u/Documents/x"},
        {"lower-case downloads is outside", {K::preferOutsideDownloads, {}}, file("/h/u/downloads/x"),
         file("/a/u/Documents/x"), "/a/u/Documents/x"},
        {"first tie-breaker decides", pathThenDisk, file("/h/u/abc", 1), file("/media/u/ab", 1), "/media/u/ab"},
        {"second tie-breaker decides", pathThenDisk, file("/media/u/ab", 1), file("/h/u/ab", 1), "/h/u/ab"},
        {"primary before tie-breakers", oldestThenNewest, file("/h/u/a", 1), file("/h/u/b", 2),
         "/h/u/a"},
    };
    // Each case goes through selectOne, which throws unless exactly one selection comes back.
    for (const Case& c : cases) {
        const auto one = selectOne({c.a, c.b}, c.config);
        const GroupSelection& s = one.selection();
        EXPECT_EQ(s.kept().url.path(), c.kept) << c.name;
        ASSERT_EQ(s.toTrashCount(), 1u) << c.name;
        EXPECT_NE(s.toTrash()[0].url.path(), c.kept) << c.name;
    }
}

TEST(RulesEngine, ExplanationNamesTheRuleAndAtMostTwoTieBreakers) {
    using K = KeepRule;
    using T = TieBreakerRule;
    // Both files share a date and every rule ties on them, so path order keeps Photos/a.jpg even
    // though it is listed second. The default configuration has three tie-breakers, but its
    // sentence names only the first two.
    const std::vector<std::pair<RulesConfiguration, std::string>> cases = {
        {RulesConfiguration::defaults(),
         "Kept Photos/a.jpg because of newest modified with tie-breakers shortest path + newest modified."},
        {{K::oldestModified, {}}, "Kept Photos/a.jpg because of oldest modified."},
        {{K::preferInternalVolume, {T::preferInternalVolume}},
         "Kept Photos/a.jpg because of prefer internal disk with tie-breakers prefer internal disk."},
        {{K::preferOutsideDownloads, {T::newestModified, T::shortestPath}},
         "Kept Photos/a.jpg because of prefer outside downloads with tie-breakers newest modified + shortest path."},
        {{K::shortestPath, {T::newestModified}}, "Kept Photos/a.jpg because of shortest path with tie-breakers newest modified."},
    };
    for (const auto& [config, sentence] : cases)
        EXPECT_EQ(selectOne({file("/h/u/Photos/b.jpg", 1), file("/h/u/Photos/a.jpg", 1)}, config).selection().explanation,
                  sentence);
}

TEST(RulesEngine, TrashListKeepsSortedOrderAndSummaryAddsSizes) {
    // The dates are 1, 3 and 2, so "/h/u/b" is kept. The trash list then follows the same ranking,
    // c (date 2) before a (date 1), rather than the input order.
    DuplicateGroup first = group({file("/h/u/a", 1, 7), file("/h/u/b", 3, 7), file("/h/u/c", 2, 7)});
    DuplicateGroup second{Bytes(32, 0x01), {file("/h/u/x", 0, 100), file("/h/u/y", 0, 100)}};
    // The one-file group in the middle gives no selection, so the second selection points at
    // groups[2], not groups[1].
    const auto [groups, summary] = evaluate({first, group({file("/h/u/z")}), second});
    ASSERT_EQ(summary.selections.size(), 2u);
    const GroupSelection& s = summary.selections[0];
    EXPECT_EQ(s.groupID, "abababababababab");
    EXPECT_EQ(s.group, &groups[0]);
    EXPECT_EQ(s.kept().url.path(), "/h/u/b");
    ASSERT_EQ(s.toTrashCount(), 2u);
    EXPECT_EQ(s.toTrash()[0].url.path(), "/h/u/c");
    EXPECT_EQ(s.toTrash()[1].url.path(), "/h/u/a");
    EXPECT_EQ(summary.selections[1].group, &groups[2]);
    EXPECT_EQ(summary.selections[1].groupID, "0101010101010101");
    // The first group trashes two 7-byte files and the second trashes one 100-byte file, so the
    // summary adds up to 114.
    EXPECT_EQ(summary.bytesToTrash(), 14 + 100);
}

TEST(RulesEngine, TheKeptFileNeverGoesToTheTrash) {
    // The same file reached through two overlapping sources: the first listing
    // stays and the second is not offered for the Trash.
    FileRecord once = file("/h/u/a", 5), twice = file("/h/u/a", 5), other = file("/h/u/b", 1);
    // With the defaults, both listings of "/h/u/a" have date 5 and beat "/h/u/b" (date 1). The
    // path tie then keeps the first listing, and the duplicate listing is dropped instead of
    // trashed.
    auto one = selectOne({once, twice, other}, RulesConfiguration::defaults());
    EXPECT_EQ(one.selection().kept().id, once.id);
    ASSERT_EQ(one.selection().toTrashCount(), 1u);
    EXPECT_EQ(one.selection().toTrash()[0].id, other.id);

    // One file under two names (a bind mount or hard link): same device and inode.
    FileRecord viaMount = file("/mnt/m/a", 5), direct = file("/h/u/a", 5), unknown = file("/h/u/c", 5);
    viaMount.device = direct.device = 3;
    viaMount.inode = direct.inode = 77;
    // All three files have date 5 and relative paths "a", "c" and "a". The path rule keeps the two
    // "a" files, and the internal-disk rule then prefers "/h/u/a" over "/mnt/m/a". The mount path
    // shares its device and inode with the kept file, so only "/h/u/c" goes to the Trash.
    one = selectOne({viaMount, unknown, direct}, RulesConfiguration::defaults());
    EXPECT_EQ(one.selection().kept().id, direct.id);
    ASSERT_EQ(one.selection().toTrashCount(), 1u);
    EXPECT_EQ(one.selection().toTrash()[0].id, unknown.id);

    // Only two listings of one file: nothing to trash.
    const auto [groups, summary] = evaluate({group({once, twice})});
    ASSERT_EQ(summary.selections.size(), 1u);
    EXPECT_TRUE(summary.selections[0].toTrash().empty());
    EXPECT_EQ(summary.bytesToTrash(), 0);
}

// A file with another hard link (outside the group or the scan) keeps its
// data on disk when trashed: it frees nothing, counts nothing, and is kept
// ahead of a copy whose removal does free space.
TEST(RulesEngine, FilesWithOtherHardLinksFreeNothing) {
    // The newest file wins under the defaults unless only the older file has another link. In that
    // case the older file is kept, the explanation mentions the hard link, and trashing the newest
    // file frees its 10 bytes. When both files have other links, the trashed file frees 0 bytes
    // and counts once among the files that free nothing.
    struct Case {
        const char* name;
        std::uint64_t linksA, linksNewest;  // "a" is older than "newest"
        const char* kept;
        std::int64_t bytes, freeingNothing;
        bool keptForLink;
    };
    const Case cases[] = {
        {"no other links", 1, 1, "/h/u/newest", 10, 0, false},
        {"the older file has another link", 2, 1, "/h/u/a", 10, 0, true},
        {"the kept file has another link", 1, 2, "/h/u/newest", 10, 0, false},
        {"both have other links", 3, 2, "/h/u/newest", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileRecord a = file("/h/u/a", 1), newest = file("/h/u/newest", 2);
        a.linkCount = c.linksA;
        newest.linkCount = c.linksNewest;
        const auto [groups, summary] = evaluate({group({a, newest})});
        ASSERT_EQ(summary.selections.size(), 1u);
        const GroupSelection& s = summary.selections[0];
        EXPECT_EQ(s.kept().url.path(), c.kept);
        EXPECT_EQ(summary.bytesToTrash(), c.bytes);
        EXPECT_EQ(summary.filesFreeingNothing(), c.freeingNothing);
        EXPECT_EQ(s.explanation.find("hard link") != std::string::npos, c.keptForLink) << s.explanation;
        // A fresh group asked for its reclaimable bytes around the kept file must agree with the
        // summary's total for the same case.
        EXPECT_EQ(group({a, newest}).reclaimableBytes(s.kept().id), c.bytes);
    }
}

TEST(RulesEngine, TitlesAndDefaults) {
    EXPECT_EQ(title(KeepRule::newestModified), "Keep newest modified");
    EXPECT_EQ(title(KeepRule::preferInternalVolume), "Prefer internal disk");
    EXPECT_EQ(title(KeepRule::preferOutsideDownloads), "Prefer outside Downloads");
    EXPECT_EQ(title(TieBreakerRule::shortestPath), "Shortest path");
    const RulesConfiguration d = RulesConfiguration::defaults();
    EXPECT_EQ(d.primary, KeepRule::newestModified);
    // The default primary rule is newest modified, with the three tie-breakers in this order.
    EXPECT_EQ(d.tieBreakers, (std::vector{TieBreakerRule::shortestPath, TieBreakerRule::newestModified,
                                          TieBreakerRule::preferInternalVolume}));
}
