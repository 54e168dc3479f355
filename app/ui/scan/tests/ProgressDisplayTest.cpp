/*
 * Unit tests of the progress formatting functions: the remaining-time label, the ETA text, the bar
 * state, the stage line and card title, and the tile values. Each test builds ProgressState values
 * directly and compares exact strings, so changes to wording, rounding or thresholds show up here.
 */
#include <gtest/gtest.h>

#include "ProgressDisplay.h"

namespace dorvane {
namespace {

using Phase = PipelineProgress::Phase;

// The em dash shown for a value that is not known yet.
const QString kDash = QStringLiteral("\u2014");
// Start time used by scanning(); the ETA cases give "now" as offsets from it.
constexpr double kStart = 1000;

// A scan that started at kStart and has hashed `bytes`.
ProgressState scanning(Phase phase, std::optional<double> fraction, qint64 bytes = 1 << 20) {
    ProgressState s;
    s.isScanning = true;
    s.phase = phase;
    s.fraction = fraction;
    s.filesScannedLive = 10;
    s.stats.startedAt = Date{kStart};
    s.stats.bytesHashed = bytes;
    return s;
}

// Minutes round to nearest, so 89 s is 1' and 90 s is 2', while anything under 60 s is <1'. From
// 3570 s, which rounds to 60 minutes, the label switches to hours. Whole hours drop the minutes:
// 5400 s is 1h 30', 86400 s is 24h.
TEST(ProgressDisplay, RemainingTimeLabelWorkedValues) {
    const std::pair<double, const char*> cases[] = {
        {59, "<1'"}, {89, "1'"}, {90, "2'"}, {3569, "59'"}, {3570, "1h"}, {5400, "1h 30'"}, {86400, "24h"},
        {60, "1'"}, {3900, "1h 5'"}, {0, "<1'"},
    };
    for (const auto& [seconds, label] : cases) EXPECT_EQ(remainingTimeLabel(seconds), label) << seconds;
}

// The timed cases fit remaining = elapsed × (1 − f) / f. Half done after 60 s leaves 60 s, "1'". A
// quarter done after 3600 s leaves 10800 s, "3h". A missing fraction or one near either end (0.02,
// 0.995) gives "Best effort", and nothing hashed gives the dash.
TEST(ProgressDisplay, EtaText) {
    struct Case {
        const char* name;
        ProgressState state;
        double now;
        QString text;
    };
    ProgressState finished = scanning(Phase::finished, 1.0);
    finished.isScanning = false;
    std::vector<Case> cases{
        {"finished", finished, kStart + 60, "Scan complete"},
        {"nothing hashed", scanning(Phase::partialHashing, 0.5, 0), kStart + 60, kDash},
        {"no fraction", scanning(Phase::partialHashing, std::nullopt), kStart + 60, "Best effort"},
        {"at 0.02", scanning(Phase::partialHashing, 0.02), kStart + 60, "Best effort"},
        {"at 0.995", scanning(Phase::fullHashing, 0.995), kStart + 60, "Best effort"},
        {"half after a minute", scanning(Phase::fullHashing, 0.5), kStart + 60, "1'"},
        {"half after 0.05 s", scanning(Phase::fullHashing, 0.5), kStart + 0.05, "<1'"},
        {"quarter after an hour", scanning(Phase::fullHashing, 0.25), kStart + 3600, "3h"},
    };
    // With endedAt set, elapsed comes from the stats (120 s), not from now. Half done then leaves
    // 120 s, "2'", whereas the 10000 s since the start would give hours.
    ProgressState ended = scanning(Phase::byteComparing, 0.5);
    ended.stats.endedAt = Date{kStart + 120};
    cases.push_back({"end time from the stats", ended, kStart + 10000, "2'"});
    for (const auto& c : cases) EXPECT_EQ(etaText(c.state, Date{c.now}), c.text) << c.name;
}

// In sizeBucketing the bar stays busy up to and including 0.0001, and also whenever no file has
// been counted. A missing fraction makes it busy in any phase, and busy cases carry an empty
// percentage. When not scanning, only the finished phase reads 100%; a scan stopped mid-way falls
// back to 0%.
TEST(ProgressDisplay, Bar) {
    struct Case {
        const char* name;
        ProgressState state;
        ProgressBarState bar;
    };
    ProgressState noneCounted = scanning(Phase::sizeBucketing, 0.5);
    noneCounted.filesScannedLive = 0;
    ProgressState finished = scanning(Phase::finished, 1.0);
    finished.isScanning = false;
    ProgressState stoppedBefore = scanning(Phase::fullHashing, 0.5);
    stoppedBefore.isScanning = false;
    const Case cases[] = {
        {"tiny first-phase fraction", scanning(Phase::sizeBucketing, 0.00005), {true, 0, {}}},
        {"first phase at the limit", scanning(Phase::sizeBucketing, 0.0001), {true, 0, {}}},
        {"first phase just above", scanning(Phase::sizeBucketing, 0.0002), {false, 0.0002, "0%"}},
        {"nothing counted", noneCounted, {true, 0, {}}},
        {"no fraction", scanning(Phase::fullHashing, std::nullopt), {true, 0, {}}},
        {"binary fraction", scanning(Phase::partialHashing, 0.25), {false, 0.25, "25%"}},
        {"truncated", scanning(Phase::fullHashing, 0.999), {false, 0.999, "99%"}},
        {"idle", ProgressState{}, {false, 0, "0%"}},
        {"finished", finished, {false, 1, "100%"}},
        {"not scanning, not finished", stoppedBefore, {false, 0, "0%"}},
    };
    for (const auto& c : cases) EXPECT_EQ(progressBarState(c.state), c.bar) << c.name;
}

// Stopping takes priority over paused. The enumeration status is appended to the phase-1 line only
// while scanning.
TEST(ProgressDisplay, StageAndTitle) {
    struct Case {
        const char* name;
        ProgressState state;
        QString stage;
    };
    ProgressState stoppingWhilePaused = scanning(Phase::fullHashing, 0.5);
    stoppingWhilePaused.isScanPaused = true;
    stoppingWhilePaused.isStoppingScan = true;
    ProgressState paused = scanning(Phase::fullHashing, 0.5);
    paused.isScanPaused = true;
    ProgressState walking = scanning(Phase::sizeBucketing, std::nullopt);
    walking.enumerationStatusText = QStringLiteral("Counting files: 12");
    ProgressState walkingStopped = walking;
    walkingStopped.isScanning = false;
    const Case cases[] = {
        {"stopping while paused", stoppingWhilePaused, "Cancelling scan..."},
        {"paused", paused, QStringLiteral("Scan paused \u2022 Phase 3 of 4: Verifying candidate matches")},
        {"idle", ProgressState{}, "Not started"},
        {"walking", walking, QStringLiteral("Phase 1 of 4: Scanning selected sources \u2022 Counting files: 12")},
        {"walking, not scanning", walkingStopped, "Phase 1 of 4: Scanning selected sources"},
        {"partial", scanning(Phase::partialHashing, 0.5), "Phase 2 of 4: Building candidate matches"},
        {"full", scanning(Phase::fullHashing, 0.5), "Phase 3 of 4: Verifying candidate matches"},
        {"compare", scanning(Phase::byteComparing, 0.5), "Phase 4 of 4: Confirming duplicates"},
    };
    for (const auto& c : cases) EXPECT_EQ(stageText(c.state), c.stage) << c.name;
    EXPECT_EQ(progressCardTitle(scanning(Phase::fullHashing, 0.5)), "Progress");
    EXPECT_EQ(progressCardTitle(scanning(Phase::finished, 1)), "Result overview");
}

// The bar and percentage measure the running phase alone; a paused scan's
// stage line names that phase, so a full bar right after the walk reads as
// the first phase done, not the scan.
TEST(ProgressDisplay, APausedScanNamesThePhaseItsBarMeasures) {
    struct Case {
        const char* name;
        ProgressState state;
        QString stage;
        QString percent;
    };
    const auto paused = [](Phase phase, double fraction) {
        ProgressState s = scanning(phase, fraction);
        s.isScanPaused = true;
        return s;
    };
    // Even with an enumeration status set, a paused walk shows just the phase name, unlike the
    // running walk in StageAndTitle.
    ProgressState walking = paused(Phase::sizeBucketing, 0.75);
    walking.enumerationStatusText = QStringLiteral("Pass 2/2 \u2022 Scanning Data (1/1) \u2022 40 files checked");
    // Stopping replaces the stage text, but the bar still shows the phase's 100%.
    ProgressState stopping = paused(Phase::sizeBucketing, 1.0);
    stopping.isStoppingScan = true;
    const QString phase1 = QStringLiteral("Scan paused \u2022 Phase 1 of 4: Scanning selected sources");
    const Case cases[] = {
        {"right after the walk", paused(Phase::sizeBucketing, 1.0), phase1, "100%"},
        {"during the walk (no detail)", walking, phase1, "75%"},
        {"building matches", paused(Phase::partialHashing, 0.4),
         QStringLiteral("Scan paused \u2022 Phase 2 of 4: Building candidate matches"), "40%"},
        {"confirming", paused(Phase::byteComparing, 0.999),
         QStringLiteral("Scan paused \u2022 Phase 4 of 4: Confirming duplicates"), "99%"},
        {"stopping", stopping, "Cancelling scan...", "100%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stageText(c.state), c.stage) << c.name;
        EXPECT_EQ(progressBarState(c.state).percentText, c.percent) << c.name;
    }
}

// Every record in the group has `size` bytes; no other field is set.
DuplicateGroup groupOf(int files, std::int64_t size) {
    DuplicateGroup group;
    for (int i = 0; i < files; ++i) {
        FileRecord record;
        record.size = size;
        group.files.push_back(record);
    }
    return group;
}

// A plain byte formatter handed to tileValues, so reclaimable amounts can be checked as exact byte
// counts.
QString bytesText(qint64 bytes) { return QString::number(bytes) + QStringLiteral(" B"); }

// Duplicates come to 1 + 1 + 4 = 6, and reclaimable bytes to 100 + 7 + 4 × 10 = 147. The empty
// group adds no duplicate and no bytes, yet it counts as one of the 4 groups.
TEST(ProgressDisplay, TilesOfAFinishedScan) {
    ProgressState finished;
    finished.phase = Phase::finished;
    finished.fraction = 1;
    finished.stats.enumeratedCount = 40;
    finished.stats.candidateCount = 12;
    const std::vector<DuplicateGroup> groups{groupOf(2, 100), groupOf(2, 7), groupOf(5, 10), DuplicateGroup{}};
    TileValues expected;
    expected.finished = true;
    expected.filesScanned = "40";
    expected.duplicates = "6";
    expected.groups = "4";
    expected.reclaimable = "147 B";
    expected.eta = "Scan complete";
    EXPECT_EQ(tileValues(finished, groups, Date{0}, bytesText), expected);

    // Once finished, no groups shows zeros, not dashes.
    const TileValues none = tileValues(finished, {}, Date{0}, bytesText);
    EXPECT_EQ(none.duplicates, "0");
    EXPECT_EQ(none.groups, "0");
    EXPECT_EQ(none.reclaimable, "0 B");
}

// Before a scan, passed groups are ignored: duplicates, groups, reclaimable and ETA all show the
// dash.
TEST(ProgressDisplay, TilesBeforeAndDuringAScan) {
    TileValues before = tileValues(ProgressState{}, {groupOf(2, 5)}, Date{0}, bytesText);
    EXPECT_FALSE(before.finished);
    EXPECT_EQ(before.filesScanned, "0");
    EXPECT_EQ(before.candidates, "0");
    for (const QString& dash : {before.duplicates, before.groups, before.reclaimable, before.eta})
        EXPECT_EQ(dash, kDash);

    // During a scan, files scanned comes from filesScannedLive (1234567), not enumeratedCount
    // (99). The ETA is 1' because the scan is half done after 60 s.
    ProgressState live = scanning(Phase::partialHashing, 0.5);
    live.filesScannedLive = 1234567;
    live.stats.enumeratedCount = 99;
    live.stats.candidateCount = 4321;
    const TileValues during = tileValues(live, {}, Date{kStart + 60}, bytesText);
    EXPECT_EQ(during.filesScanned, "1234567");
    EXPECT_EQ(during.candidates, "4321");
    EXPECT_EQ(during.duplicates, kDash);
    EXPECT_EQ(during.eta, "1'");
}

}  // namespace
}  // namespace dorvane
