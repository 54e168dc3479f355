/*
 * Checks the text and keep-state functions behind the results view without any widgets.
 * ResultsTexts builds summaries, source lines, captions and tooltips from groups made by the
 * testing helpers, with a SourceNameTable supplying display names by source id. The KeepState test
 * runs keptFileCount, keepBadge and rowControls against one group of three files in a single
 * source.
 */
#include <gtest/gtest.h>

#include "ResultsDerivedData.h"
#include "ResultsFixtures.h"
#include "ResultsTexts.h"
#include "SourceNameTable.h"

using namespace dorvane;
using namespace dorvane::ResultsTexts;
using dorvane::testing::file;
using dorvane::testing::group;

namespace {

// Registers a ScanSource under the display name and returns its id, for building files in that
// source.
Uuid named(SourceNameTable& names, const char* name) {
    ScanSource source;
    source.displayName = name;
    names.addListedSource(source);
    return source.id;
}

}  // namespace

TEST(Texts, GroupSummaryWithAndWithoutTheSourceFilter) {
    SourceNameTable names;
    const Uuid a = named(names, "A"), b = named(names, "B");
    const auto g = group({file("/1", 10, a), file("/2", 10, b)});
    EXPECT_EQ(groupSummary(g, std::nullopt, "10 bytes"), "2 files • 10 bytes");
    EXPECT_EQ(groupSummary(g, b, "10 bytes"), "2 files • 1 file in this source • 10 bytes in this source");
    // An unlisted source id counts 0 files, and the size text "%1" passes through unchanged.
    EXPECT_EQ(groupSummary(g, Uuid::generate(), "%1"), "2 files • 0 files in this source • %1 in this source");
}

TEST(Texts, SourcesLineSortsNamesByCharacterAndCountsTheRest) {
    SourceNameTable names;
    const Uuid zeta = named(names, "Zeta"), alpha = named(names, "alpha"), beta = named(names, "Beta");
    const Uuid d = named(names, "Delta"), e = named(names, "Echo"), f = named(names, "Fox");
    // Names sort by character code, so upper-case "Zeta" comes before "alpha".
    EXPECT_EQ(groupSources(group({file("/1", 1, alpha), file("/2", 1, zeta)}), names), "Sources: Zeta, alpha");
    // Two files in one source give the singular "Source:" and a single name.
    EXPECT_EQ(groupSources(group({file("/1", 1, beta), file("/2", 1, beta)}), names), "Source: Beta");
    EXPECT_EQ(groupSources(group({file("/1", 1, Uuid::generate()), file("/2", 1, beta)}), names),
              "Sources: Beta, Unknown source");
    // With six sources, the first three in character order are shown and "+3 more" counts the
    // rest.
    EXPECT_EQ(groupSources(group({file("/1", 1, zeta), file("/2", 1, alpha), file("/3", 1, beta), file("/4", 1, d),
                                  file("/5", 1, e), file("/6", 1, f)}),
                           names),
              "Sources: Beta, Delta, Echo +3 more");
    // An empty group still yields a line, naming "Unknown source".
    EXPECT_EQ(groupSources(group({}), names), "Source: Unknown source");
}

TEST(Texts, CountsAndCaptions) {
    // "1 group" and "0 groups": the plural follows the count, zero included.
    EXPECT_EQ(barSummary({Uuid(), "", 0, 3, 1}), "3 files in 1 group");
    EXPECT_EQ(barSummary({Uuid(), "", 0, 1, 0}), "1 file in 0 groups");
    EXPECT_EQ(groupPosition(200, 300), "Group 200 of 300");
    EXPECT_EQ(subsetCaption(), "Top 24 groups by reclaimable size");
    EXPECT_EQ(keepingCaption(1, 1), "Keeping 1 of 1 files");
    // Only the first eight characters of the id appear.
    EXPECT_EQ(treemapTooltip("0123456789abcdef", "2 MB"), "Open group 01234567 • 2 MB reclaimable");
    EXPECT_EQ(sunburstTooltip("2 MB", 3), "2 MB reclaimable • 3 files • Click to select group");
    EXPECT_EQ(deleteAllMessage(3, "30 bytes"), "This will mark all 3 files in this duplicate group for Trash (30 bytes).");
}

TEST(KeepState, BadgesAndControlsFollowTheOverrideModes) {
    const Uuid s = Uuid::generate();
    const auto g = group({file("/1", 1, s), file("/2", 1, s), file("/3", 1, s)});
    const std::string gid = g.id();
    // rules lists files 1 and 2 and allGone lists all three; other carries an id that is not this
    // group's.
    GroupSelection rules{gid, &g, 0, {1, 2}, ""};
    GroupSelection allGone{gid, &g, 0, {0, 1, 2}, ""};
    GroupSelection other{"ffffffffffffffff", &g, 0, {}, ""};

    // With no selection, or a selection for another id, one file counts as kept; allGone leaves
    // none.
    EXPECT_EQ(keptFileCount(g, nullptr), 1);
    EXPECT_EQ(keptFileCount(g, &other), 1);
    EXPECT_EQ(keptFileCount(g, &rules), 1);
    EXPECT_EQ(keptFileCount(g, &allGone), 0);

    struct Case {
        const char* name;
        const FileRecord& file;
        const GroupSelection* selection;
        GroupOverrides overrides;
        bool keptInMultiKeep;
        KeepBadge expected;
    } cases[] = {
        {"rules keep", g.files[0], &rules, {}, false, KeepBadge::ruleBased},
        {"rules trash", g.files[1], &rules, {}, false, KeepBadge::none},
        {"single override", g.files[0], &rules, {true, false, false}, false, KeepBadge::manual},
        {"multi-keep kept", g.files[1], &rules, {true, true, false}, true, KeepBadge::manual},
        {"multi-keep not kept", g.files[0], &rules, {true, true, false}, false, KeepBadge::none},
        {"delete-all", g.files[0], &allGone, {true, false, true}, false, KeepBadge::none},
        {"no selection", g.files[0], nullptr, {}, false, KeepBadge::none},
        {"other group", g.files[0], &other, {}, false, KeepBadge::none},
    };
    // Each case's name is streamed so that a failure names it.
    for (const auto& c : cases)
        EXPECT_EQ(keepBadge(c.file, gid, c.selection, c.overrides, c.keptInMultiKeep), c.expected) << c.name;
    EXPECT_EQ(title(KeepBadge::ruleBased), "Rule-based keep");
    EXPECT_EQ(title(KeepBadge::manual), "Manual keep");

    const auto kept = rowControls(g.files[0], gid, &rules, false, 1);
    EXPECT_TRUE(kept.kept);
    EXPECT_FALSE(kept.markForDelete);  // the last kept file cannot be marked
    EXPECT_FALSE(kept.toBeDeleted);
    // With two files kept, the same file can be marked.
    EXPECT_TRUE(rowControls(g.files[0], gid, &rules, false, 2).markForDelete);
    // With the fourth argument true, file 1, which rules lists, shows as to be deleted.
    EXPECT_TRUE(rowControls(g.files[1], gid, &rules, true, 1).toBeDeleted);
    EXPECT_TRUE(rowControls(g.files[0], gid, nullptr, false, 1).toBeDeleted);  // no decision: every file
}
