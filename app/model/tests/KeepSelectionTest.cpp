/*
 * Tests the keep-selection rules and the duplicate-group sanitizer. A Selection helper holds one
 * shared group list together with rules, manual overrides and a dry run, and it rebuilds the dry
 * run after every edit that reports changes. Table-driven cases check the kept file, the trash
 * side and the explanation after a short sequence of edits. Further tests cover guard refusals,
 * reconciling overrides against a changed list, mark order, rebuilding from another list,
 * randomized edit sequences checked against a full rebuild, and a chunked build of a long list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "GroupSanitizer.h"
#include "KeepSelection.h"
#include "ModelTestData.h"

using namespace dorvane;
using namespace dorvane::test;

namespace {

// Wraps groups in the shared const list type that DryRun and rebuildGroup take, so a test can
// build a second list that a dry run does not already hold.
SharedGroupList shared(std::vector<DuplicateGroup> groups) {
    return std::make_shared<const std::vector<DuplicateGroup>>(std::move(groups));
}

// The selection rules over a list of groups, rebuilt in full after each edit.
struct Selection {
    // Only list is set here; every other member is built from it by its default initializer, in
    // declaration order.
    explicit Selection(std::vector<DuplicateGroup> groups) : list(shared(std::move(groups))) {}

    // Declaration order matters: groups dereferences list, index is built from groups, and dryRun
    // calls build(), which reads list, rules, overrides and engine. Moving dryRun above any of
    // these would build it from members that are not yet initialized.
    SharedGroupList list;
    const std::vector<DuplicateGroup>& groups = *list;
    RulesConfiguration rules = RulesConfiguration::defaults();
    ManualOverrides overrides;
    RulesEngine engine;
    std::unordered_map<std::string, std::size_t> index = groupIndexByID(groups);
    DryRun dryRun = build();

    // A full evaluation of every group under the current rules and overrides.
    DryRun build() const { return DryRun(list, rules, overrides, engine); }
    // The context borrows groups, the current dry run and the engine by reference, and index by
    // pointer. An edit can therefore read the selection as it stands before the edit.
    EditContext context() const { return {groups, dryRun, rules, engine, &index}; }
    using Edit = std::function<std::optional<unsigned>(ManualOverrides&, const EditContext&)>;
    // The edit returns nullopt when it refuses or changes nothing. Only then is the dry run left
    // as it was; any returned count triggers a full rebuild.
    std::optional<unsigned> apply(const Edit& edit) {
        auto changes = edit(overrides, context());
        if (changes) dryRun = build();
        return changes;
    }
    // Null when the dry run made no selection for that group, for example a one-file group.
    const GroupSelection* of(std::size_t group) const { return dryRun.selection(groups[group].id()); }
    Uuid id(std::size_t group, std::size_t file) const { return groups[group].files[file].id; }
    std::string gid(std::size_t group) const { return groups[group].id(); }
};

// The paths of a range of records.
std::vector<std::string> names(const std::ranges::input_range auto& files) {
    // Overload for ranges of FileRecord, such as toTrash(); the FileURL overload below serves
    // markedForTrash().
    std::vector<std::string> result;
    for (const FileRecord& f : files) result.push_back(f.url.path());
    return result;
}

std::vector<std::string> names(const std::vector<FileURL>& urls) {
    std::vector<std::string> result;
    for (const auto& u : urls) result.push_back(u.path());
    return result;
}

// a, b, c in source A; c is the newest, so the rules keep c.
DuplicateGroup abcRulesKeepC() { return groupOf(1, {fileAt("/a", kSourceA, 300), fileAt("/b", kSourceA, 200), fileAt("/c", kSourceA, 100)}); }
// a, b, c; a is the newest, so the rules keep a.
DuplicateGroup abcRulesKeepA() { return groupOf(2, {fileAt("/a", kSourceA, 100), fileAt("/b", kSourceA, 200), fileAt("/c", kSourceA, 300)}); }

struct SelectionCase {
    const char* name;
    std::function<DuplicateGroup()> group;
    std::function<void(Selection&)> edits;
    // The file that kept() must report. It is compared as a path string, so order within toTrash
    // is also checked.
    const char* kept;  // nullptr: the group has no selection
    std::vector<std::string> toTrash;
    std::string explanation;  // empty: the rules engine's own text
};

class KeepSelectionTable : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(KeepSelectionTable, YieldsTheExpectedSelection) {
    // Each case runs on a one-group list. The marks must therefore equal that group's trash side
    // exactly, in the same order.
    const SelectionCase& c = GetParam();
    Selection s{{c.group()}};
    c.edits(s);
    const GroupSelection* selection = s.of(0);
    if (!c.kept) {
        EXPECT_EQ(selection, nullptr);
        return;
    }
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->kept().url.path(), c.kept);
    EXPECT_EQ(names(selection->toTrash()), c.toTrash);
    if (!c.explanation.empty()) {
        EXPECT_EQ(selection->explanation, c.explanation);
    }
    // The marks are exactly the trash side, in order.
    EXPECT_EQ(names(s.dryRun.markedForTrash()), c.toTrash);
}

// Compared verbatim, so the count is not pluralized: one kept file still reads "1 files".
const std::string kMultiTwo = "Manual selection keeps 2 files in this group.";
const std::string kMultiOne = "Manual selection keeps 1 files in this group.";

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepSelectionTable,
    ::testing::Values(
        SelectionCase{"OneFileGroupNeverSelected", [] { return groupOf(3, {fileAt("/only")}); },
                      [](Selection& s) {
                          // Writes the overrides directly, past the edit guards, then rebuilds by
                          // hand because apply is not used. Even delete-all yields no selection
                          // for a one-file group.
                          s.overrides.overrideGroupIDs.insert(s.gid(0));
                          s.overrides.deleteAllGroupIDs.insert(s.gid(0));
                          s.dryRun = s.build();
                      },
                      nullptr, {}, ""},
        SelectionCase{"RulesAlone", abcRulesKeepC, [](Selection&) {}, "/c", {"/b", "/a"}, ""},
        SelectionCase{"DeleteAllTrashesEveryFileAndNamesTheFirst", abcRulesKeepC,
                      [](Selection& s) {
                          // Delete-all puts every file on the trash side, in group order. kept()
                          // still names the first file, /a.
                          s.apply([&](auto& o, auto& c) { return setDeleteAllInGroup(o, c, s.gid(0), true); });
                      },
                      "/a", {"/a", "/b", "/c"}, kDeleteAllExplanation},
        SelectionCase{"MultiKeepAC", abcRulesKeepC,
                      [](Selection& s) {
                          // A hand-built multi-keep of a and c. kept() reports /a, the first kept
                          // file in group order, and only /b is trashed.
                          s.overrides.overrideGroupIDs.insert(s.gid(0));
                          s.overrides.multiKeepGroupIDs.insert(s.gid(0));
                          s.overrides.keepFileIDsByGroup[s.gid(0)] = {s.id(0, 0), s.id(0, 2)};
                          s.dryRun = s.build();
                      },
                      "/a", {"/b"}, kMultiTwo},
        SelectionCase{"KeepFileTooOnRuleBased", abcRulesKeepA,
                      [](Selection& s) {
                          // Adding c to a group where the rules keep a leaves two kept files, a
                          // and c; kept() names /a.
                          s.apply([&](auto& o, auto& c) { return keepFileToo(o, c, s.gid(0), s.id(0, 2)); });
                      },
                      "/a", {"/b"}, kMultiTwo},
        SelectionCase{"KeepFileTooOnDeleteAllKeepsTheFirstFile", abcRulesKeepC,
                      [](Selection& s) {
                          // After delete-all, keeping c too keeps c together with the first file,
                          // /a, not the rules' choice /c alone.
                          s.apply([&](auto& o, auto& c) { return setDeleteAllInGroup(o, c, s.gid(0), true); });
                          s.apply([&](auto& o, auto& c) { return keepFileToo(o, c, s.gid(0), s.id(0, 2)); });
                      },
                      "/a", {"/b"}, kMultiTwo},
        SelectionCase{"DeleteAllOnThenOffKeepsTheFirstNotTheRulesChoice", abcRulesKeepC,
                      [](Selection& s) {
                          // Turning delete-all off leaves a single keep of the first file, /a. The
                          // rules' /c does not come back.
                          s.apply([&](auto& o, auto& c) { return setDeleteAllInGroup(o, c, s.gid(0), true); });
                          s.apply([&](auto& o, auto& c) { return setDeleteAllInGroup(o, c, s.gid(0), false); });
                      },
                      "/a", {"/b", "/c"}, kSingleKeepExplanation},
        SelectionCase{"OneFilePerSourcePicksWhatTheSelectionKeeps",
                      [] {
                          // Sources A and B each hold two files here.
                          return groupOf(4, {fileAt("/A/a1", kSourceA, 300), fileAt("/A/a2", kSourceA, 200),
                                             fileAt("/B/b1", kSourceB, 100), fileAt("/B/b2", kSourceB, 400)});
                      },
                      [](Selection& s) {
                          // One file is kept from each source: a1 from A and b1 from B, the two
                          // files the selection already keeps there. a2 and b2 go.
                          s.apply([&](auto& o, auto& c) { return keepOneFilePerSource(o, c, s.gid(0)); });
                      },
                      "/A/a1", {"/A/a2", "/B/b2"}, kMultiTwo},
        SelectionCase{"OneFilePerSourceInOneSourceKeepsOne", abcRulesKeepC,
                      [](Selection& s) {
                          // With only one source present, a single file survives: the rules'
                          // choice c. The explanation comes from manual multi-keep, and the trash
                          // side follows group order (a, b), whereas RulesAlone lists b before a.
                          s.apply([&](auto& o, auto& c) { return keepOneFilePerSource(o, c, s.gid(0)); });
                      },
                      "/c", {"/a", "/b"}, kMultiOne},
        SelectionCase{"KeepAllInSourceWithoutFilesThereChangesNothing", abcRulesKeepC,
                      [](Selection& s) {
                          // No file of the group is in source B. The edit reports no change and
                          // leaves the overrides equal to a default ManualOverrides.
                          EXPECT_FALSE(s.apply(
                              [&](auto& o, auto& c) { return keepAllFilesInSource(o, c, s.gid(0), kSourceB, true); }));
                          EXPECT_EQ(s.overrides, ManualOverrides{});
                      },
                      "/c", {"/b", "/a"}, ""},
        SelectionCase{"KeepAllInSourceAddsToTheKeptFile",
                      [] {
                          return groupOf(5, {fileAt("/A/a1", kSourceA, 300), fileAt("/B/b1", kSourceB, 200),
                                             fileAt("/B/b2", kSourceB, 250), fileAt("/A/a2", kSourceA, 100)});
                      },
                      [](Selection& s) {
                          // Keeping all of source B adds b1 and b2 to a2, the file the rules keep,
                          // so three files are kept. kept() names b1, the first of them in group
                          // order, and only a1 is trashed.
                          s.apply([&](auto& o, auto& c) { return keepAllFilesInSource(o, c, s.gid(0), kSourceB, false); });
                      },
                      "/B/b1", {"/A/a1"}, "Manual selection keeps 3 files in this group."},
        SelectionCase{"ClearReturnsToTheRules", abcRulesKeepC,
                      [](Selection& s) {
                          s.apply([&](auto& o, auto& c) { return setDeleteAllInGroup(o, c, s.gid(0), true); });
                          // clearManualOverrides returns its result directly, so it is wrapped in
                          // an optional to fit the Edit signature.
                          s.apply([&](auto& o, auto&) { return std::optional(clearManualOverrides(o)); });
                      },
                      "/c", {"/b", "/a"}, ""},
        SelectionCase{"SingleKeepOfAFileThatLeftHasNoSelection", abcRulesKeepC,
                      [](Selection& s) {
                          // A single keep that names an id absent from the group produces no
                          // selection at all. It does not fall back to the rules.
                          s.overrides.overrideGroupIDs.insert(s.gid(0));
                          s.overrides.keepFileIDByGroup[s.gid(0)] = Uuid::generate();
                          s.dryRun = s.build();
                      },
                      nullptr, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeepSelection, RemovingTheOnlyKeptFileChangesNothing) {
    Selection s{{abcRulesKeepC()}};
    // The rules keep c, so adding a gives the multi-keep set {c, a}.
    s.apply([&](auto& o, auto& c) { return keepFileToo(o, c, s.gid(0), s.id(0, 0)); });  // {c, a}
    // Dropping c succeeds and leaves a as the only kept file.
    ASSERT_TRUE(s.apply([&](auto& o, auto& c) { return setFileKeptInManualMultiKeep(o, c, s.gid(0), s.id(0, 2), false); }));
    const ManualOverrides before = s.overrides;
    // Removing that last kept file is refused, and the overrides stay byte-for-byte the same.
    EXPECT_FALSE(s.apply([&](auto& o, auto& c) { return setFileKeptInManualMultiKeep(o, c, s.gid(0), s.id(0, 0), false); }));
    EXPECT_EQ(s.overrides, before);

    // A group still under the rules is not in multi-keep mode, so toggling a file's kept flag
    // there is refused.
    Selection ruled{{abcRulesKeepC()}};
    EXPECT_FALSE(ruled.apply([&](auto& o, auto& c) {
        return setFileKeptInManualMultiKeep(o, c, ruled.gid(0), ruled.id(0, 0), true);
    }));
}

TEST(KeepSelection, GuardsRefuseUnknownGroupsFilesAndSmallGroups) {
    Selection s{{abcRulesKeepC(), groupOf(9, {fileAt("/single")})}};
    // In turn: an unknown group id, a file id not in the group, and delete-all on the one-file
    // group are each refused.
    EXPECT_FALSE(s.apply([&](auto& o, auto& c) { return keepFileToo(o, c, "0000000000000000", s.id(0, 0)); }));
    EXPECT_FALSE(s.apply([&](auto& o, auto& c) { return keepFileToo(o, c, s.gid(0), Uuid::generate()); }));
    EXPECT_FALSE(s.apply([&](auto& o, auto& c) { return setDeleteAllInGroup(o, c, s.gid(1), true); }));
    // One file per source needs two files to choose from.
    EXPECT_FALSE(s.apply([&](auto& o, auto& c) { return keepOneFilePerSource(o, c, s.gid(1)); }));
    // No refused edit has left anything behind in the overrides.
    EXPECT_EQ(s.overrides, ManualOverrides{});
}

TEST(KeepSelection, ReconcileNarrowsOverridesToTheNewList) {
    Selection s{{abcRulesKeepC(), abcRulesKeepA()}};
    // Group 0: multi-keep {a, b}; group 1: single-keep b, and selected.
    s.apply([&](auto& o, auto& c) { return keepFileToo(o, c, s.gid(0), s.id(0, 0)); });
    s.apply([&](auto& o, auto& c) { return setFileKeptInManualMultiKeep(o, c, s.gid(0), s.id(0, 1), true); });
    s.apply([&](auto& o, auto& c) { return setFileKeptInManualMultiKeep(o, c, s.gid(0), s.id(0, 2), false); });
    // The single keep of group 1 is set by hand.
    s.overrides.overrideGroupIDs.insert(s.gid(1));
    s.overrides.keepFileIDByGroup[s.gid(1)] = s.id(1, 1);
    ASSERT_EQ(s.overrides.keepFileIDsByGroup[s.gid(0)], (std::set<Uuid>{s.id(0, 0), s.id(0, 1)}));

    // Group 0 loses a (one of its two kept files); group 1 loses b.
    std::vector<DuplicateGroup> next = s.groups;
    // Group 0 loses a, its first file. Group 1 loses b, its second.
    next[0].files.erase(next[0].files.begin());
    next[1].files.erase(next[1].files.begin() + 1);
    std::optional<std::string> selected = s.gid(1);
    // Reconciling narrows group 0's set to b and drops group 1's single keep. Group 1 stays in
    // overrideGroupIDs, and the selected id is unchanged because group 1 still exists.
    reconcileGroupSelections(s.overrides, next, selected);
    EXPECT_EQ(s.overrides.keepFileIDsByGroup.at(s.gid(0)), std::set<Uuid>{s.id(0, 1)});
    EXPECT_FALSE(s.overrides.keepFileIDByGroup.count(s.gid(1)));
    EXPECT_TRUE(s.overrides.overrideGroupIDs.count(s.gid(1)));
    EXPECT_EQ(selected, s.gid(1));

    // Then group 0 loses b as well: the entry goes, the group keeps the
    // rules' choice in multi-keep mode; group 1 vanishes entirely.
    std::vector<DuplicateGroup> last{next[0]};
    last[0].files.erase(last[0].files.begin());
    // /z takes the group's digest so that the group stays consistent once b is gone.
    last[0].files.push_back(fileAt("/z", kSourceA, 50));
    last[0].files.back().fullHash = last[0].fullHash;
    // Group 1 is absent from this list. Its override membership goes, and the selected id, which
    // named it, moves to group 0.
    reconcileGroupSelections(s.overrides, last, selected);
    EXPECT_FALSE(s.overrides.keepFileIDsByGroup.count(s.gid(0)));
    EXPECT_TRUE(s.overrides.multiKeepGroupIDs.count(s.gid(0)));
    EXPECT_EQ(s.overrides.overrideGroupIDs, std::set<std::string>{s.gid(0)});
    EXPECT_EQ(selected, s.gid(0));
    // This dry run is built without the engine argument, from the reconciled overrides alone.
    const DryRun dryRun(shared(last), s.rules, s.overrides);
    ASSERT_EQ(dryRun.summary().selections.size(), 1u);
    EXPECT_EQ(dryRun.summary().selections[0].kept().url.path(), "/z");  // the newest
    EXPECT_EQ(dryRun.summary().selections[0].explanation, kMultiOne);

    // An empty list clears every override and leaves nothing selected.
    reconcileGroupSelections(s.overrides, {}, selected);
    EXPECT_EQ(selected, std::nullopt);
    EXPECT_EQ(s.overrides, ManualOverrides{});
}

TEST(KeepSelection, MarksKeepDryRunOrderWithoutRepeats) {
    // The same path in two groups (two records of one file) is marked once.
    Selection s{{groupOf(1, {fileAt("/k1", kSourceA, 10), fileAt("/x"), fileAt("/y")}),
                 groupOf(2, {fileAt("/k2", kSourceA, 10), fileAt("/x"), fileAt("/w")})}};
    // /x sits in both groups but is marked once, at its first position. The marks follow dry-run
    // order: group 1's trash side, then group 2's remaining new path.
    EXPECT_EQ(names(s.dryRun.markedForTrash()), (std::vector<std::string>{"/x", "/y", "/w"}));
}

// Rebuilding a group of a list the dry run was not built from builds that
// list whole: no selection goes on naming a record of the former list.
TEST(KeepSelection, RebuildingAGroupOfAnotherListBuildsItWhole) {
    Selection s{{abcRulesKeepC(), abcRulesKeepA()}};
    // A weak reference that reports whether the first list is still alive.
    const std::weak_ptr<const std::vector<DuplicateGroup>> former = s.list;
    DryRun dryRun = s.build();
    const SharedGroupList next = shared({abcRulesKeepA()});
    // Dropping the helper's own references leaves dryRun as the only holder of the former list.
    s.list.reset();
    s.dryRun = DryRun();
    // Rebuilding index 0 from a different list rebuilds every group from that list. The former
    // list is then released, and the one selection points into next.
    dryRun.rebuildGroup(next, 0, s.rules, s.overrides);
    EXPECT_TRUE(former.expired());
    ASSERT_EQ(dryRun.summary().selections.size(), 1u);
    EXPECT_EQ(dryRun.summary().selections[0].group, &(*next)[0]);
    EXPECT_EQ(names(dryRun.markedForTrash()), (std::vector<std::string>{"/b", "/c"}));
}

// Random edits over random groups: the invariants hold after every step and
// rebuilding only the edited group equals a whole rebuild.
TEST(KeepSelection, RandomEditSequencesKeepTheInvariants) {
    // A fixed seed makes any failing round reproducible.
    std::mt19937 random(20240613);
    const Uuid sources[] = {kSourceA, kSourceB, fixedUuid(0xC1)};
    for (int round = 0; round < 40; ++round) {
        std::vector<DuplicateGroup> groups;
        const int groupCount = 1 + static_cast<int>(random() % 6);
        for (int g = 0; g < groupCount; ++g) {
            std::vector<FileRecord> files;
            const int fileCount = 1 + static_cast<int>(random() % 5);
            for (int f = 0; f < fileCount; ++f) {
                // Odd rounds reuse paths across groups, so a path can be trashed twice.
                const std::string path = round % 2 ? "/r/f" + std::to_string(random() % 12)
                                                   : "/r/g" + std::to_string(g) + "/f" + std::to_string(f);
                files.push_back(fileAt(path, sources[random() % 3], static_cast<double>(random() % 1000)));
            }
            groups.push_back(groupOf(static_cast<std::uint8_t>(g + 1), std::move(files)));
        }
        Selection s{groups};
        // This copy is updated one group at a time and compared with a full build after every
        // step.
        DryRun incremental = s.dryRun;
        for (int step = 0; step < 60; ++step) {
            const std::size_t g = random() % groups.size();
            const std::string id = s.gid(g);
            const Uuid file = s.id(g, random() % groups[g].files.size());
            const Uuid source = sources[random() % 3];
            const bool flag = random() % 2;
            Selection::Edit edit;
            // Picks one of six edits. The last one clears the overrides one time in four and
            // otherwise reports no change.
            switch (random() % 6) {
                case 0: edit = [&](auto& o, auto& c) { return keepFileToo(o, c, id, file); }; break;
                case 1: edit = [&](auto& o, auto& c) { return setFileKeptInManualMultiKeep(o, c, id, file, flag); }; break;
                case 2: edit = [&](auto& o, auto& c) { return keepAllFilesInSource(o, c, id, source, flag); }; break;
                case 3: edit = [&](auto& o, auto& c) { return keepOneFilePerSource(o, c, id); }; break;
                case 4: edit = [&](auto& o, auto& c) { return setDeleteAllInGroup(o, c, id, flag); }; break;
                default:
                    edit = [&](auto& o, auto&) {
                        return random() % 4 == 0 ? std::optional(clearManualOverrides(o)) : std::nullopt;
                    };
            }
            // The edit runs against the incremental dry run, unlike apply, which would use the
            // full one.
            const auto changes = edit(s.overrides, EditContext{s.groups, incremental, s.rules, s.engine, &s.index});
            const DryRun full = s.build();
            // Only the edited group is rebuilt, into the incremental copy.
            if (changes) incremental.rebuildGroup(s.list, g, s.rules, s.overrides);
            if (changes && s.overrides == ManualOverrides{}) incremental = full;  // a clear touches every group
            s.dryRun = full;

            // Both builds must agree on marks, selection count, group ids, kept files, trash sides
            // and explanations.
            ASSERT_EQ(names(incremental.markedForTrash()), names(full.markedForTrash())) << "round " << round;
            ASSERT_EQ(incremental.summary().selections.size(), full.summary().selections.size());
            for (std::size_t i = 0; i < full.summary().selections.size(); ++i) {
                const auto& a = incremental.summary().selections[i];
                const auto& b = full.summary().selections[i];
                ASSERT_EQ(a.groupID, b.groupID);
                ASSERT_EQ(a.kept(), b.kept());
                ASSERT_EQ(names(a.toTrash()), names(b.toTrash()));
                ASSERT_EQ(a.explanation, b.explanation);
            }
            // The marks must cover exactly the union of the trash sides, with no path marked
            // twice, even in odd rounds where paths repeat across groups.
            std::set<std::string> trashSide;
            for (const auto& selection : full.summary().selections)
                for (const FileRecord& file : selection.toTrash()) trashSide.insert(file.url.path());
            const auto marks = names(full.markedForTrash());
            ASSERT_EQ(std::set<std::string>(marks.begin(), marks.end()), trashSide);
            ASSERT_EQ(marks.size(), trashSide.size());
            // Each multi-keep or delete-all group must also be an override group, and no
            // multi-keep set may be empty.
            for (const auto& id2 : s.overrides.multiKeepGroupIDs) ASSERT_TRUE(s.overrides.overrideGroupIDs.count(id2));
            for (const auto& id2 : s.overrides.deleteAllGroupIDs) ASSERT_TRUE(s.overrides.overrideGroupIDs.count(id2));
            for (const auto& [gid, set] : s.overrides.keepFileIDsByGroup) ASSERT_FALSE(set.empty()) << gid;
            for (const auto& selection : full.summary().selections) {
                // Outside delete-all mode, the kept file must never also be on the trash side.
                if (overrideMode(s.overrides, selection.groupID) == OverrideMode::deleteAll) continue;
                for (const FileRecord& trashed : selection.toTrash()) ASSERT_NE(trashed.id, selection.kept().id);
            }
        }
    }
}

struct SanitizeCase {
    const char* name;
    std::vector<DuplicateGroup> groups;
    // True models the pruning after a trash run; false models the check at the end of a scan.
    bool allowCountPruning;
    std::size_t kept;
    // nullopt means the sanitizer must produce no log entry at all.
    std::optional<DiagnosticLogLevel> level;
    std::map<std::string, std::string> metadata;
};

class SanitizeTable : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeTable, KeepsValidGroupsAndReports) {
    const SanitizeCase& c = GetParam();
    // The context string is passed in and must come back in the entry's metadata under "context".
    const auto context = c.allowCountPruning ? "post-trash-prune" : "scan-finished";
    const SanitizedGroups result = sanitizedDuplicateGroups(c.groups, context, c.allowCountPruning);
    EXPECT_EQ(result.groups.size(), c.kept);
    ASSERT_EQ(result.entry.has_value(), c.level.has_value());
    if (!result.entry) return;
    EXPECT_EQ(result.entry->level, *c.level);
    // Pruning alone is logged at info under "scan". Anything invalid is logged at error under
    // "integrity".
    if (*c.level == DiagnosticLogLevel::info) {
        EXPECT_EQ(result.entry->category, "scan");
        EXPECT_EQ(result.entry->message, "Pruned resolved duplicate groups.");
    } else {
        EXPECT_EQ(result.entry->category, "integrity");
        EXPECT_EQ(result.entry->message, "Removed invalid duplicate groups.");
    }
    auto expected = c.metadata;
    expected["context"] = context;
    EXPECT_EQ(result.entry->metadata, expected);
}

DuplicateGroup pair(std::uint8_t tag) { return groupOf(tag, {fileAt("/p" + std::to_string(tag)), fileAt("/q" + std::to_string(tag))}); }
DuplicateGroup single(std::uint8_t tag) { return groupOf(tag, {fileAt("/s" + std::to_string(tag))}); }
DuplicateGroup withoutDigest(std::uint8_t tag) {
    auto group = pair(tag);
    // The second file loses its digest altogether.
    group.files[1].fullHash.reset();
    return group;
}
DuplicateGroup shortDigest(std::uint8_t tag) {
    auto group = pair(tag);
    // The first file's digest becomes one byte shorter than the group's digest.
    group.files[0].fullHash->pop_back();
    return group;
}

// With pruning allowed, one-file groups are dropped quietly at info level. A digest fault remains
// an error even with pruning allowed, and the error metadata then counts the one-file group as
// well.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeTable,
    ::testing::Values(
        SanitizeCase{"Empty", {}, false, 0, std::nullopt, {}},
        SanitizeCase{"AllValid", {pair(1), pair(2)}, false, 2, std::nullopt, {}},
        SanitizeCase{"OneFileAtTheFinish", {single(1)}, false, 0, DiagnosticLogLevel::error,
                     {{"inputGroups", "1"}, {"removedTotal", "1"}, {"removedByCount", "1"}, {"removedByHashIntegrity", "0"}}},
        SanitizeCase{"TwoShrunkAfterTrash", {single(1), pair(2), single(3)}, true, 1, DiagnosticLogLevel::info,
                     {{"prunedByCount", "2"}}},
        SanitizeCase{"MissingDigest", {withoutDigest(1), pair(2)}, false, 1, DiagnosticLogLevel::error,
                     {{"inputGroups", "2"}, {"removedTotal", "1"}, {"removedByCount", "0"}, {"removedByHashIntegrity", "1"}}},
        SanitizeCase{"ShortDigestWithPruningStillAnError", {shortDigest(1), single(2)}, true, 0, DiagnosticLogLevel::error,
                     {{"inputGroups", "2"}, {"removedTotal", "2"}, {"removedByCount", "1"}, {"removedByHashIntegrity", "1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Long lists are evaluated in chunks on several threads; the result must be
// the list-order selection of every group, as one group at a time gives it.
TEST(KeepSelection, ChunkedBuildEqualsOneGroupAtATime) {
    std::vector<DuplicateGroup> groups;
    // Every seventh group has a single file and gets no selection; the others hold two to four
    // files.
    for (int g = 0; g < 9000; ++g) {  // two threads of 4096 and more
        std::vector<FileRecord> files;
        for (int f = 0; f < (g % 7 == 0 ? 1 : 2 + g % 3); ++f)
            files.push_back(fileAt("/big/" + std::to_string(g) + "/" + std::to_string(f), kSourceA, (g * 7 + f * 13) % 97));
        // The first two bytes come from g, which gives each of the 9000 groups its own digest and
        // therefore its own id.
        Bytes digest(32, 0);
        digest[0] = static_cast<std::uint8_t>(g >> 8);
        digest[1] = static_cast<std::uint8_t>(g);
        for (auto& file : files) file.fullHash = digest;
        groups.push_back(DuplicateGroup{digest, std::move(files)});
    }
    ManualOverrides overrides;
    // Group 8002 has three files (8002 % 3 is 1) and lies in a late chunk, so delete-all is
    // checked far from the start of the list.
    overrides.overrideGroupIDs.insert(groups[8002].id());
    overrides.deleteAllGroupIDs.insert(groups[8002].id());
    const RulesConfiguration rules = RulesConfiguration::defaults();
    const DryRun whole(shared(groups), rules, overrides);

    std::size_t next = 0;
    std::vector<FileURL> marks;
    // Each group is built alone, and the one-file groups are skipped. The whole build's selections
    // must match these in list order.
    for (const auto& group : groups) {
        const DryRun one(shared({group}), rules, overrides);
        if (one.summary().selections.empty()) continue;
        ASSERT_LT(next, whole.summary().selections.size());
        const GroupSelection& expected = one.summary().selections[0];
        const GroupSelection& actual = whole.summary().selections[next++];
        ASSERT_EQ(actual.groupID, expected.groupID);
        ASSERT_EQ(names(actual.toTrash()), names(expected.toTrash()));
        for (const FileRecord& file : expected.toTrash()) marks.push_back(file.url);
    }
    // The whole build has no selections beyond the ones matched above.
    EXPECT_EQ(next, whole.summary().selections.size());
    // Paths are unique here, so the marks are exactly the trash sides concatenated in list order.
    EXPECT_EQ(whole.markedForTrash(), marks);
    EXPECT_EQ(whole.selection(groups[8002].id())->explanation, kDeleteAllExplanation);
}

}  // namespace
