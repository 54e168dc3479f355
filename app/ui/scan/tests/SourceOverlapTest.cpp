/*
 * Tests how source folders are resolved and compared for overlap. resolveOverlapCandidates cleans
 * each raw path and resolves it against the real file system, and detectSourceOverlapIssues then
 * checks every pair of candidates for an equal or nested issue. Each test builds folders in a
 * throwaway tree, so resolution sees real directories and links. The checks pin down issue ids
 * (parent id, child id, kind), which source becomes the parent, fallback names for blank display
 * names, and byte-exact handling of paths that are not UTF-8 or do not exist. The last test covers
 * overlapInputs, which picks the path each authorization state contributes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

#include "SourceOverlap.h"

namespace dorvane {
namespace {

// A temporary folder tree; paths are bytes below its real location.
struct Tree {
    QTemporaryDir dir;
    // Canonicalised so that expected paths match resolved ones even when the temporary location
    // itself lies behind a link; encodeName yields the local 8-bit bytes rather than UTF-8 text.
    std::string root = std::filesystem::canonical(QFile::encodeName(dir.path()).toStdString()).string();

    // QTemporaryDir cannot remove names that are not UTF-8; bytes can.
    ~Tree() { std::filesystem::remove_all(root); }

    std::string folder(const std::string& relative) {
        // The returned path has no trailing separator, which is the form resolved paths are
        // compared against.
        const std::string path = root + "/" + relative;
        std::filesystem::create_directories(path);
        return path;
    }
};

OverlapSourceInput input(const std::string& path, const char* name = "name") {
    // Each call makes a fresh id, so two inputs for the same folder are still two distinct
    // sources.
    return {Uuid::generate(), QString::fromUtf8(name), path};
}

std::vector<SourceOverlapIssue> detect(const std::vector<OverlapSourceInput>& inputs) {
    // The same two-step chain the start flow runs: resolve first, then pair up.
    return detectSourceOverlapIssues(resolveOverlapCandidates(inputs));
}

std::string idOf(const OverlapSourceInput& in) { return in.sourceID.toString(); }

TEST(SourceOverlap, SameFolderTwiceIsOneEqualIssueWithTheFirstAsParent) {
    Tree tree;
    const auto a = input(tree.folder("A"), "First");
    // The trailing separator is dropped during resolution, so both inputs name the same folder;
    // with equal paths the first listed becomes the parent.
    const auto b = input(tree.folder("A") + "/", "Second");
    const auto issues = detect({a, b});
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_TRUE(issues[0].isEqual());
    // Issue ids read parent id, child id and kind, e.g. "<idA>-<idB>-equal".
    EXPECT_EQ(issues[0].id.toStdString(), idOf(a) + "-" + idOf(b) + "-equal");
    EXPECT_EQ(issues[0].parentName, "First");
    EXPECT_EQ(issues[0].childName, "Second");
    EXPECT_EQ(issues[0].parentPath, tree.root + "/A");
}

TEST(SourceOverlap, LinkAndItsTargetAreEqual) {
    Tree tree;
    const std::string target = tree.folder("Real");
    const std::string link = tree.root + "/Link";
    // The link is listed first, yet parentPath is the target, because both inputs resolve to the
    // target before being compared.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const auto issues = detect({input(link), input(target)});
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_TRUE(issues[0].isEqual());
    EXPECT_EQ(issues[0].parentPath, target);
}

TEST(SourceOverlap, CurrentFolderComponentsAndTrailingSeparatorAreEqual) {
    Tree tree;
    tree.folder("x/y");
    // The "." component and the trailing separator are both removed, leaving the same path as the
    // second input.
    const auto issues = detect({input(tree.root + "/x/./y/"), input(tree.root + "/x/y")});
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_TRUE(issues[0].isEqual());
    EXPECT_EQ(issues[0].childPath, tree.root + "/x/y");
}

TEST(SourceOverlap, SiblingWithACommonPrefixIsNotNested) {
    Tree tree;
    // "Photos Archive" begins with the characters "Photos" but is not inside it: containment is
    // judged by whole path components, not by string prefix.
    EXPECT_TRUE(detect({input(tree.folder("Photos")), input(tree.folder("Photos Archive"))}).empty());
}

TEST(SourceOverlap, ThreeNestedFoldersInListOrder) {
    Tree tree;
    const auto a = input(tree.folder("A"), "A");
    const auto b = input(tree.folder("A/B"), "B");
    const auto c = input(tree.folder("A/B/C"), "C");
    // Every pair is reported in list order (A-B, A-C, B-C), while nestedChildSourceIDs lists each
    // child once even though C is the child in two issues.
    const auto issues = detect({a, b, c});
    ASSERT_EQ(issues.size(), 3u);
    EXPECT_EQ(issues[0].id.toStdString(), idOf(a) + "-" + idOf(b) + "-nested");
    EXPECT_EQ(issues[1].id.toStdString(), idOf(a) + "-" + idOf(c) + "-nested");
    EXPECT_EQ(issues[2].id.toStdString(), idOf(b) + "-" + idOf(c) + "-nested");
    EXPECT_EQ(nestedChildSourceIDs(issues), (std::vector<Uuid>{b.sourceID, c.sourceID}));
}

TEST(SourceOverlap, InnerListedFirstStillHasTheOuterAsParent) {
    Tree tree;
    const auto inner = input(tree.folder("Out/In"), "Inner");
    const auto outer = input(tree.folder("Out"), "Outer");
    // Containment, not list order, decides the parent of a nested pair.
    const auto issues = detect({inner, outer});
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_FALSE(issues[0].isEqual());
    EXPECT_EQ(issues[0].id.toStdString(), idOf(outer) + "-" + idOf(inner) + "-nested");
    EXPECT_EQ(issues[0].parentName, "Outer");
    EXPECT_EQ(issues[0].childPath, tree.root + "/Out/In");
}

TEST(SourceOverlap, BlankNameFallsBackToTheLastComponent) {
    Tree tree;
    // Whitespace-only names fall back to the last path component; for the root folder that
    // fallback is "/" itself.
    const auto candidates = resolveOverlapCandidates({input(tree.folder("Music"), " \t\n "), input("/", "  ")});
    EXPECT_EQ(candidates[0].name, "Music");
    EXPECT_EQ(candidates[1].name, "/");
}

TEST(SourceOverlap, ComposedAndDecomposedNamesAreDifferentFolders) {
    Tree tree;
    const std::string composed = tree.folder("Caf\xc3\xa9");
    // Two names that differ only in their Unicode byte form are two folders on disk; no
    // normalisation merges them.
    const std::string decomposed = tree.folder("Cafe\xcc\x81");
    ASSERT_NE(composed, decomposed);
    EXPECT_TRUE(detect({input(composed), input(decomposed)}).empty());
}

TEST(SourceOverlap, RootContainsEveryOtherSource) {
    Tree tree;
    const auto root = input("/", "Disk");
    const auto folder = input(tree.folder("Docs"), "Docs");
    // The root is listed second and still becomes the parent; "//" resolves to the same folder as
    // "/", giving one issue.
    const auto issues = detect({folder, root});
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].id.toStdString(), idOf(root) + "-" + idOf(folder) + "-nested");
    EXPECT_EQ(detect({root, input("//", "Again")}).size(), 1u);
}

TEST(SourceOverlap, UnresolvablePathKeepsItsCleanedForm) {
    Tree tree;
    // When the folder does not exist the path is cleaned lexically: "x/.." cancels out and the
    // trailing separator goes, leaving ".../gone/y".
    const std::string gone = tree.root + "/gone/x/../y/";
    const auto candidates = resolveOverlapCandidates({input(gone)});
    EXPECT_EQ(candidates[0].path, tree.root + "/gone/y");
}

TEST(SourceOverlap, NamesThatAreNotUtf8KeepTheirBytes) {
    Tree tree;
    const std::string odd = tree.folder("odd\xff");
    // The inner path does not exist but is still nested by its cleaned form; the empty name falls
    // back to the last component.
    const auto issues = detect({input(odd, ""), input(odd + "/inner-not-there", "Inner")});
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].parentPath, odd);
    // The path keeps the raw bytes, while the display name is decoded from UTF-8 with a
    // replacement character.
    EXPECT_EQ(issues[0].parentName, QString::fromUtf8("odd\ufffd"));
}

TEST(SourceOverlap, InputsPreferTheLocationAndSkipSourcesWithoutAPath) {
    // Builds a state whose location and last resolved path are each optional.
    auto state = [](std::optional<std::string> url, std::optional<std::string> last) {
        SourceAuthorizationState s;
        s.source.id = Uuid::generate();
        s.source.displayName = "S";
        if (url) s.url = FileURL(*url);
        s.source.lastResolvedPath = last;
        return s;
    };
    const auto inputs = overlapInputs({state("/a", "/old"), state(std::nullopt, "/b"), state(std::nullopt, std::nullopt),
                                       state(std::nullopt, ""), state("", "/c")});
    // Only two states yield inputs: a location beats lastResolvedPath, a missing location falls
    // back to it, and the rest are dropped, including one whose empty location is not replaced by
    // its last path.
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].rawPath, "/a");
    EXPECT_EQ(inputs[1].rawPath, "/b");
}

}  // namespace
}  // namespace dorvane
