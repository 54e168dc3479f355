// Tables of the logs window's rules: grouping and ordering of diagnostic
// entries, the texts of entries, runs and the recovered space, durations in
// two locales, and the selections.
#include <gtest/gtest.h>

#include "FormatFileSize.h"
#include "LogsViewLogic.h"

namespace dorvane {
namespace {

constexpr double kHour = 3600;
const Date kMorning{800000000};  // a fixed day, 00:00 + offsets below

// Turns an hour offset into a Date on the fixed day, so at(10 + 5.0 / 60) is 10:05, which is 36300
// seconds past kMorning.
Date at(double hours) { return kMorning + hours * kHour; }

// Fills only the fields that grouping, summaries and selection read; later checks compare entry
// ids (g.id against n1.id, a selection size of 4), so they rely on each built entry having an id
// of its own.
DiagnosticLogEntry entry(Date when, std::optional<Uuid> run, std::string message = "m", std::string category = "scan",
                         std::map<std::string, std::string> metadata = {}) {
    DiagnosticLogEntry e;
    e.timestamp = when;
    e.scanRunID = run;
    e.category = std::move(category);
    e.message = std::move(message);
    e.metadata = std::move(metadata);
    return e;
}

// Reduces groups to their run ids in display order so that a whole ordering compares in one
// EXPECT_EQ; a run-less group shows as nullopt.
std::vector<std::optional<Uuid>> runOrder(const std::vector<DiagnosticLogGroup>& groups) {
    std::vector<std::optional<Uuid>> runs;
    for (const auto& g : groups) runs.push_back(g.scanRunID);
    return runs;
}

// Newest first, as the model publishes the list.
std::vector<DiagnosticLogEntry> newestFirst(std::vector<DiagnosticLogEntry> entries) {
    // A stable sort with > puts later timestamps first and keeps entries of equal time in the
    // order given, so the input handed to from() is fully determined.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
    return entries;
}

// Run a starts at 10:00 and run b at 09:00, and groups come out newest first by their earliest
// entry. So the run-less group with its oldest entry at 08:00 goes after both runs, and at 12:00
// it goes before both.
TEST(DiagnosticGrouping, RunLessGroupTakesItsPlaceByItsOldestEntry) {
    const Uuid a = Uuid::generate(), b = Uuid::generate();
    // a2 comes five minutes after a1 in the same run, so run a's earliest time stays 10:00 and its
    // group holds two entries.
    const auto a1 = entry(at(10), a), a2 = entry(at(10 + 5.0 / 60), a), b1 = entry(at(9), b);
    struct Case {
        const char* name;
        double runLess1, runLess2;
        std::vector<std::optional<Uuid>> order;
    };
    const Case cases[] = {
        {"oldest run-less entry at 08:00 puts the group last", 8, 11, {a, b, std::nullopt}},
        {"run-less entries at 12:00 and 12:30 put the group first", 12, 12.5, {std::nullopt, a, b}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In both cases n1 is the older run-less entry, which the id and earliest-time checks
        // below depend on.
        const auto n1 = entry(at(c.runLess1), std::nullopt), n2 = entry(at(c.runLess2), std::nullopt);
        // The input is newest first, as the model hands it over, while the check below expects
        // each group's entries back in oldest-first order.
        const auto groups = DiagnosticLogGroup::from(newestFirst({a1, a2, b1, n1, n2}));
        EXPECT_EQ(runOrder(groups), c.order);
        for (const auto& g : groups) {
            EXPECT_LE(g.entries.front().timestamp, g.entries.back().timestamp);  // oldest first inside
            if (!g.scanRunID) {
                EXPECT_EQ(g.id, n1.id);  // the id of the oldest run-less entry, never absent
                EXPECT_EQ(g.earliestTimestamp(), n1.timestamp);
            } else {
                // A run's group takes the run id as its own id.
                EXPECT_EQ(g.id, *g.scanRunID);
            }
        }
    }
    // Empty input yields no groups at all, not an empty run-less group.
    EXPECT_TRUE(DiagnosticLogGroup::from({}).empty());
}

// Inside a group, entries with equal times keep their input order. Between groups with equal
// starts, the order comes from the id and not from the input.
TEST(DiagnosticGrouping, EqualTimesKeepInputOrderAndGroupsTieByID) {
    const Uuid run = Uuid::generate();
    const auto first = entry(at(1), run, "first"), second = entry(at(1), run, "second");
    const auto groups = DiagnosticLogGroup::from({first, second});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].entries[0].message, "first");
    EXPECT_EQ(groups[0].entries[1].message, "second");

    // Two runs starting at the same moment come out by id, whatever the input order.
    const Uuid x = Uuid::generate(), y = Uuid::generate();
    const auto byID = DiagnosticLogGroup::from({entry(at(2), x), entry(at(2), y)});
    const auto reversed = DiagnosticLogGroup::from({entry(at(2), y), entry(at(2), x)});
    ASSERT_EQ(byID.size(), 2u);
    EXPECT_EQ(runOrder(byID), runOrder(reversed));
    // At equal start times the group with the lower id comes first.
    EXPECT_LT(byID[0].id, byID[1].id);
}

// earliestTimestamp scans every entry instead of trusting the first or last, and falls back to
// kDistantPast when there are none.
TEST(DiagnosticGrouping, EarliestTimestampIsAMinimumWhateverTheOrder) {
    DiagnosticLogGroup group;
    EXPECT_EQ(group.earliestTimestamp(), kDistantPast);
    // The entries are given at 3, 1 and 2 hours, so the minimum at(1) is neither the first nor the
    // last entry.
    group.entries = {entry(at(3), std::nullopt), entry(at(1), std::nullopt), entry(at(2), std::nullopt)};
    EXPECT_EQ(group.earliestTimestamp(), at(1));
}

// The rewritten Trash sentence appears only when the category is exactly "trash" (case matters)
// and prunedGroups is present. Every other case reads "[category] message", even with an empty
// category.
TEST(DiagnosticTexts, Summaries) {
    const std::string pruned = "Post-trash cleanup pruned resolved groups.";
    const QString sentence =
        "[trash] After moving files to Trash, 3 groups were removed because they no longer had duplicates.";
    struct Case {
        DiagnosticLogEntry entry;
        QString summary;
    };
    // "1 groups" shows that the count is put in without a singular form. remainingGroups adds its
    // sentence only next to prunedGroups; on its own it leaves the plain summary.
    const Case cases[] = {
        {entry(at(0), std::nullopt, pruned, "trash", {{"prunedGroups", "3"}}), sentence},
        {entry(at(0), std::nullopt, pruned, "trash", {{"prunedGroups", "3"}, {"remainingGroups", "5"}}),
         sentence + " 5 groups remain."},
        {entry(at(0), std::nullopt, pruned, "trash", {{"prunedGroups", "1"}}),
         "[trash] After moving files to Trash, 1 groups were removed because they no longer had duplicates."},
        {entry(at(0), std::nullopt, pruned, "trash", {{"remainingGroups", "5"}}), QString("[trash] ") + pruned.c_str()},
        {entry(at(0), std::nullopt, pruned, "Trash", {{"prunedGroups", "3"}}), QString("[Trash] ") + pruned.c_str()},
        {entry(at(0), std::nullopt, pruned, "scan", {{"prunedGroups", "3"}}), QString("[scan] ") + pruned.c_str()},
        {entry(at(0), std::nullopt, "Scan started.", ""), "[] Scan started."},
        {entry(at(0), std::nullopt, "Caf\xc3\xa9 \xff", "scan"), QString::fromUtf8("[scan] Caf\xc3\xa9 \xef\xbf\xbd")},
    };
    for (const auto& c : cases) EXPECT_EQ(diagnosticSummary(c.entry), c.summary);
}

// metadataLine gives nullopt for no metadata; otherwise it joins "key: value" pairs with a bullet,
// in the map's key order.
TEST(DiagnosticTexts, MetadataLineInKeyOrder) {
    EXPECT_EQ(metadataLine({}), std::nullopt);
    EXPECT_EQ(metadataLine({{"z", "1"}, {"a", "2"}}), QString("a: 2 \u2022 z: 1"));
    // Byte order puts the uppercase "B" before the lowercase "a".
    EXPECT_EQ(metadataLine({{"B", "x"}, {"a", "y"}}), QString("B: x \u2022 a: y"));  // plain byte order
}

// Label i must belong to reason i, so the table is a check on both the labels and the declaration
// order of the 12 reasons.
TEST(LastScanTexts, SkipReasonLabelsInDeclarationOrder) {
    const std::vector<QString> labels{"permission denied",        "unreadable",      "cloud not downloaded",
                                      "file changed during scan", "package skipped", "hidden skipped",
                                      "symlink skipped",          "outside authorized scope",
                                      "missing source",           "stale bookmark",  "cancelled",
                                      "unsupported type"};
    ASSERT_EQ(allSkipReasons().size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(skipReasonLabel(allSkipReasons()[i]), labels[i]);
    EXPECT_EQ(allSkipReasons().front(), SkipReason::permissionDenied);
    EXPECT_EQ(allSkipReasons().back(), SkipReason::unsupportedType);

    // skippedTotal adds up the per-reason counts: 4 + 3 + 0 gives 7, and a reason added with 0
    // changes nothing.
    ScanStats stats;
    stats.skippedByReason.add(SkipReason::cancelled, 4);
    stats.skippedByReason.add(SkipReason::hiddenSkipped, 3);
    stats.skippedByReason.add(SkipReason::unreadable, 0);
    EXPECT_EQ(skippedTotal(stats), 7);
}

// latestActivityLog returns a pointer into the given vector, and nullptr when the vector is empty.
TEST(LastScanTexts, LatestActivityLogPrefersTheFirstOfEqualStarts) {
    EXPECT_EQ(latestActivityLog({}), nullptr);
    std::vector<ScanRunLog> logs(3);
    logs[0].startedAt = at(5);
    logs[1].startedAt = at(5);
    logs[2].startedAt = at(1);
    // logs[0] and logs[1] both start at 05:00; the earlier element wins the tie.
    EXPECT_EQ(latestActivityLog(logs), &logs[0]);
    // Moving logs[2] to 06:00 makes it the strict latest, whatever its position.
    logs[2].startedAt = at(6);
    EXPECT_EQ(latestActivityLog(logs), &logs[2]);
}

// With no action the text says nothing was moved, unknown bytes give "Unknown", zero or negative
// bytes give "Zero KB", and positive bytes are formatted SI (1500000 to "1.5 MB"). Given a scan,
// an action counts only from the scan's end onward, taken to whole seconds: the scan ends at
// 1075.5, so 1075 counts and 1074 does not. Without a scan, any action counts.
TEST(LastScanTexts, RecoveredSpaceOnlyForAScanFollowedByTheMove) {
    ScanRunLog scan;
    scan.startedAt = Date{1000.25};
    scan.endedAt = Date{1075.5};
    // Builds an optional Trash action dated in seconds since the reference date, with the moved
    // bytes possibly unknown.
    const auto moved = [](double at, std::optional<std::int64_t> bytes) {
        LastTrashAction action;
        action.date = Date{at};
        action.movedBytes = bytes;
        return std::optional(action);
    };
    const struct {
        std::optional<LastTrashAction> action;
        const ScanRunLog* scan;
        const char* expected;
    } cases[] = {
        {std::nullopt, &scan, "No files moved to Trash yet"},
        {std::nullopt, nullptr, "No files moved to Trash yet"},
        {moved(2000, std::nullopt), &scan, "Unknown"},
        {moved(2000, 0), &scan, "Zero KB on disk"},
        {moved(2000, -5), &scan, "Zero KB on disk"},
        {moved(2000, 1500000), &scan, "1.5 MB on disk"},
        {moved(1075, 1500000), &scan, "1.5 MB on disk"},  // stored in whole seconds, in the scan's last second
        {moved(1074, 1500000), &scan, "No files moved to Trash yet"},  // an earlier scan's files
        {moved(900, 1500000), &scan, "No files moved to Trash yet"},
        {moved(900, 1500000), nullptr, "1.5 MB on disk"},
    };
    // The failure message names the action's date (-1 when there is none) and whether a scan was
    // passed, so a failing row can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(recoveredSpaceText(c.action, c.scan).toStdString(), c.expected)
            << (c.action ? c.action->date.sinceReferenceDate : -1) << (c.scan ? " after a scan" : " no scan");
}

// Durations show one decimal with the locale's separator: 0.04 rounds to 0.0 and 75.26 to 75.3,
// and zero still shows a decimal.
TEST(ActivityTexts, DurationsFollowTheLocale) {
    const QLocale english(QLocale::English, QLocale::UnitedStates), german(QLocale::German, QLocale::Germany);
    struct Case {
        double seconds;
        const char* english;
        const char* german;
    };
    const Case cases[] = {{0.04, "0.0s", "0,0s"}, {75.26, "75.3s", "75,3s"}, {0, "0.0s", "0,0s"}};
    for (const auto& c : cases) {
        ScanRunLog log;
        log.startedAt = at(1);
        log.endedAt = log.startedAt + c.seconds;
        EXPECT_EQ(durationText(log, english), c.english);
        EXPECT_EQ(durationText(log, german), c.german);
    }
}

// Only a count of 1 takes the singular, so 0 reads "entries". 2000000000 bytes shows as "2 GB"
// because the size uses 1000-based units.
TEST(ActivityTexts, CountWords) {
    EXPECT_EQ(deleteSelectedMessage(0), "This will delete 0 selected entries.");
    EXPECT_EQ(deleteSelectedMessage(1), "This will delete 1 selected entry.");
    EXPECT_EQ(deleteSelectedMessage(2), "This will delete 2 selected entries.");
    EXPECT_EQ(groupEntryCountText(1), "Scan \u2022 1 entry");
    EXPECT_EQ(groupEntryCountText(2), "Scan \u2022 2 entries");
    EXPECT_EQ(selectedCountText(3), "3 selected");

    ScanRunLog log;
    log.sourceNames = {"Pictures", "Backup Drive"};
    log.duplicateGroups = 12;
    log.reclaimableBytes = 2000000000;
    log.errorCount = 1;
    EXPECT_EQ(joinedSourceNames(log.sourceNames), "Pictures, Backup Drive");
    EXPECT_EQ(activityFiguresText(log), "Duplicates: 12, Reclaimable: 2 GB, Errors: 1");
}

TEST(ActivityTexts, DatesShowSecondsOnlyForEntries) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const Date moment = Date::fromUnixSeconds(1767278529);  // …:42:09 in every whole-hour zone
    // true asks for an entry row's text with seconds; false asks for a group row's text, which
    // keeps the year but has no seconds and no weekday name.
    const QString entryText = logDateText(moment, true, english), groupText = logDateText(moment, false, english);
    EXPECT_TRUE(entryText.contains(":42:09")) << entryText.toStdString();
    EXPECT_FALSE(groupText.contains(":09")) << groupText.toStdString();
    EXPECT_TRUE(groupText.contains("2026")) << groupText.toStdString();
    EXPECT_FALSE(groupText.contains("Thursday")) << groupText.toStdString();
    // Locales whose short time holds seconds lose them for group rows.
    const QLocale c = QLocale::c();
    EXPECT_TRUE(logDateText(moment, true, c).contains(":42:09")) << logDateText(moment, true, c).toStdString();
    EXPECT_FALSE(logDateText(moment, false, c).contains(":09")) << logDateText(moment, false, c).toStdString();
}

// The selection holds an id that is in none of the logs; counting, selecting and intersecting all
// ignore it.
TEST(Selections, IntersectionsAndToggles) {
    std::vector<ScanRunLog> logs(3);
    std::set<Uuid> selection{logs[0].id, logs[2].id, Uuid::generate()};
    EXPECT_EQ(selectedCount(logs, selection), 2u);
    EXPECT_EQ(selectedItems(logs, selection).size(), 2u);
    EXPECT_EQ(intersectSelection(selection, logs), (std::set<Uuid>{logs[0].id, logs[2].id}));
    // The first toggle removes logs[0], which was selected, and the second adds logs[1], which was
    // not.
    toggleID(selection, logs[0].id);
    toggleID(selection, logs[1].id);
    EXPECT_EQ(intersectSelection(selection, logs), (std::set<Uuid>{logs[1].id, logs[2].id}));
    EXPECT_EQ(allIDs(logs).size(), 3u);
}

// The group button selects all when the group is partly or not selected, and clears only this
// group's entries when all are selected.
TEST(Selections, GroupButtonSelectsAllThenNone) {
    DiagnosticLogGroup group;
    group.entries = {entry(at(1), std::nullopt), entry(at(2), std::nullopt), entry(at(3), std::nullopt)};
    std::set<Uuid> selection;
    EXPECT_EQ(groupSelectionState(group, selection), GroupSelectionState::none);
    selection.insert(group.entries[1].id);
    const Uuid elsewhere = Uuid::generate();
    selection.insert(elsewhere);
    // One of the three entries is selected, plus an id from outside the group, which does not
    // affect the group's state.
    EXPECT_EQ(groupSelectionState(group, selection), GroupSelectionState::some);
    toggleGroupSelection(group, selection);
    EXPECT_EQ(groupSelectionState(group, selection), GroupSelectionState::all);
    // 4 is the three group entries plus the outside id, which selecting all keeps.
    EXPECT_EQ(selection.size(), 4u);
    toggleGroupSelection(group, selection);
    EXPECT_EQ(groupSelectionState(group, selection), GroupSelectionState::none);
    EXPECT_EQ(selection, std::set<Uuid>{elsewhere});  // other groups' entries untouched
    // An empty group has no unselected entry, so it counts as all selected.
    EXPECT_EQ(groupSelectionState(DiagnosticLogGroup{}, {}), GroupSelectionState::all);
}

}  // namespace
}  // namespace dorvane
