/*
 * Tests the scan-time heuristics. `assessScanTimeRisk` scores the selected roots.
 * `calibratedPrediction` predicts from past completed scans. The file also covers the
 * seconds-to-label thresholds, the calibration notes, `median` and `etaSourceScope`. Two
 * parameterized tables pair each input with its full expected result. The helpers `root`,
 * `context` and `sample` fill in defaults, so each row states only what differs. Every context
 * lists two home directories, so both `/home/ann` and `/var/home/ann` count as the user's home.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ScanTimeEstimate.h"

using namespace dorvane;

namespace {

// First of the two home directories that `context` passes. The `HomeNotRecursive` row uses it
// directly as a root.
const std::string kHome = "/home/ann";

// Builds a state whose `url` and stored path both point at `path` and whose `id` equals the
// source's `id`. Cases without a path clear these afterwards.
SourceAuthorizationState root(const std::string& path, ScanSourceKind kind = ScanSourceKind::folder,
                              const std::string& name = "Folder") {
    SourceAuthorizationState state;
    state.source.kind = kind;
    state.source.displayName = name;
    state.source.lastResolvedPath = path;
    state.url = FileURL(path);
    state.id = state.source.id;
    return state;
}

// The mode is always fast. `recursive` and `preventSleep` are switchable because, as the rows
// show, turning them off adds the "Top-level only scan selected" factor or the `kPreventSleep`
// alternative.
ScanTimeEstimateContext context(bool recursive = true, bool preventSleep = true) {
    return ScanTimeEstimateContext{{kHome, "/var/home/ann"}, recursive, ScanMode::fast, preventSleep};
}

// With roots and no calibration samples, the note is always this heuristic text.
const std::string kHeuristicNote =
    "Estimate is heuristic based on selected source scope and scan mode. It improves after a few completed scans.";
const std::string kLimitFolders = "Limit this run to high-impact folders first (Desktop, Downloads, Documents, Pictures).";
const std::string kOneSource = "Scan one source first, then add more sources in follow-up runs.";
const std::string kTopLevel = "Turn off recursive scan to check top-level files first.";
const std::string kPreventSleep = "Turn on 'Prevent sleep while scanning' for long runs.";

// One row of the risk table. `name` becomes the test's name through the lambda at the end of the
// instantiation, so it must be a valid, unique test-name identifier.
struct RiskCase {
    const char* name;
    std::vector<SourceAuthorizationState> roots;
    ScanTimeEstimateContext context;
    int score;
    ScanTimeRiskLevel level;
    std::string label;
    std::vector<std::string> factors;
    std::vector<std::string> alternatives;
};

class RiskTable : public ::testing::TestWithParam<RiskCase> {};

TEST_P(RiskTable, ScoresLabelsAndSuggests) {
    const RiskCase& c = GetParam();
    // The sample list is empty, so every label here comes from the heuristic, never from
    // calibration.
    const auto result = assessScanTimeRisk(c.roots, {}, c.context);
    EXPECT_EQ(result.score, c.score);
    EXPECT_EQ(result.level, c.level);
    EXPECT_EQ(result.estimateLabel, c.label);
    EXPECT_EQ(result.factors, c.factors);
    EXPECT_EQ(result.alternatives, c.alternatives);
    // `NoSource` has no roots, so its note is not checked.
    if (!c.roots.empty()) {
        EXPECT_EQ(result.estimateNote, kHeuristicNote);
    }
}

// In these rows, scores 0 to 3 are normal, 5 to 8 are long_, and 30 is extreme. Dropping recursion
// lowers a home root from 3 to 0. The label also depends on flags: a home root with score 0 still
// reads "Usually under 20 minutes". Factors and alternatives are expected in alphabetical order,
// so each comparison fixes that ordering too.
INSTANTIATE_TEST_SUITE_P(
    Cases, RiskTable,
    ::testing::Values(
        RiskCase{"NoSource", {}, context(), 0, ScanTimeRiskLevel::normal, "\u2014", {}, {}},
        RiskCase{"OneFolder", {root("/home/ann/Pictures/2019")}, context(), 1, ScanTimeRiskLevel::normal,
                 "Often under 1 minute", {}, {}},
        RiskCase{"OneFolderSleepAllowed", {root("/home/ann/Pictures/2019")}, context(true, false), 1,
                 ScanTimeRiskLevel::normal, "Often under 1 minute", {}, {kPreventSleep}},
        RiskCase{"TwoFolders", {root("/srv/a"), root("/srv/b")}, context(), 3, ScanTimeRiskLevel::normal,
                 "Often under 5 minutes", {"Scanning 2 sources at once"}, {kOneSource}},
        RiskCase{"ThreeFolders", {root("/srv/a"), root("/srv/b"), root("/srv/c")}, context(), 5,
                 ScanTimeRiskLevel::long_, "Roughly 20 to 60 minutes", {"Scanning 3 sources at once"},
                 {kOneSource, kTopLevel}},
        RiskCase{"RootAsAVolume", {root("/", ScanSourceKind::volume, "Computer")}, context(true, false), 8,
                 ScanTimeRiskLevel::long_, "Roughly 20 to 60 minutes", {"Includes your main disk root (/)"},
                 {kLimitFolders, kTopLevel, kPreventSleep}},
        RiskCase{"BackupVolumeUnderMedia", {root("/media/ann/Backup", ScanSourceKind::volume, "My Backup")},
                 context(), 7, ScanTimeRiskLevel::long_, "Roughly 20 to 60 minutes",
                 {"Includes external volume 'My Backup'", "Source appears to be backup-related"},
                 {kLimitFolders, kTopLevel}},
        RiskCase{"HomeNotRecursive", {root(kHome)}, context(false), 0, ScanTimeRiskLevel::normal,
                 "Usually under 20 minutes", {"Includes your entire home folder", "Top-level only scan selected"}, {}},
        RiskCase{"PasswordEntryHome", {root("/var/home/ann")}, context(), 3, ScanTimeRiskLevel::normal,
                 "Usually under 20 minutes", {"Includes your entire home folder"}, {}},
        RiskCase{"AnotherUsersHome", {root("/home/bob")}, context(), 3, ScanTimeRiskLevel::normal,
                 "Usually under 20 minutes", {"Includes a broad user-level folder"}, {}},
        RiskCase{"FolderInsideAHomeIsNotBroad", {root("/home/bob/Music")}, context(), 1, ScanTimeRiskLevel::normal,
                 "Often under 1 minute", {}, {}},
        RiskCase{"TimeMachineNameAndManyVolumes",
                 {root("/mnt/a", ScanSourceKind::volume, "Time Machine"), root("/mnt/b", ScanSourceKind::volume, "B"),
                  root("/mnt/c", ScanSourceKind::volume, "C"), root("/mnt/d", ScanSourceKind::volume, "D"),
                  root("/mnt/e", ScanSourceKind::volume, "E")},
                 context(), 30, ScanTimeRiskLevel::extreme, "Likely over 3 hours",
                 {"Includes external volume 'B'", "Includes external volume 'C'", "Includes external volume 'D'",
                  "Includes external volume 'E'", "Includes external volume 'Time Machine'",
                  "Scanning 5 sources at once", "Source appears to be backup-related"},
                 {kLimitFolders, kOneSource, kTopLevel}},
        RiskCase{"AnotherUsersHomeTopLevel", {root("/home/bob")}, context(false), 0,
                 ScanTimeRiskLevel::normal, "Usually under 20 minutes",
                 {"Includes a broad user-level folder", "Top-level only scan selected"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With `url` and stored path both cleared, only the kind and the name "Backup copies" are left to
// score on. The name alone raises the backup factor.
TEST(ScanTimeEstimate, SourceWithoutAnyPathScoresByKindAndName) {
    auto noPath = root("");
    noPath.url.reset();
    noPath.source.lastResolvedPath.reset();
    noPath.source.displayName = "Backup copies";
    const auto result = assessScanTimeRisk({noPath}, {}, context(false));
    EXPECT_EQ(result.score, 0);  // 1 + 2 - 3
    EXPECT_EQ(result.factors,
              (std::vector<std::string>{"Source appears to be backup-related", "Top-level only scan selected"}));
    EXPECT_EQ(result.estimateLabel, "Usually under 20 minutes");  // flagged, so not "under 1 minute"
}

// The default scope matches the `foldersOnly` scope that the calibration table asks for, so only
// rows that pass another scope fall outside it.
ETACalibrationSample sample(double duration, std::int64_t files, ETASourceScope scope = ETASourceScope::foldersOnly) {
    ETACalibrationSample s;
    s.durationSeconds = duration;
    s.fileCount = files;
    s.sourceScope = scope;
    return s;
}

struct CalibrationCase {
    const char* name;
    std::vector<ETACalibrationSample> samples;
    ETAFileCountBucket bucket;
    std::optional<ETAPrediction> expected;
};

class CalibrationTable : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(CalibrationTable, PredictsFromSimilarScans) {
    const CalibrationCase& c = GetParam();
    // Every row asks for `foldersOnly`, fast and recursive; only the samples and the file-count
    // bucket vary.
    EXPECT_EQ(calibratedPrediction(c.samples, ETASourceScope::foldersOnly, ScanMode::fast, true, c.bucket), c.expected);
}

// Worked values. Five small samples with durations 100, 200, 400, 0, 900: the 0 is left out of the
// median, giving (200+400)/2=300 and "Usually under 20 minutes", yet the count stays 5. Two in the
// bucket are too few, so the row of four uses all four: median (40+400)/2=220, "Often under 5
// minutes", early. Eight huge samples (seven 4000 and one 11000) give median 4000 and established
// confidence; the 5-file sample is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationTable,
    ::testing::Values(
        CalibrationCase{"FiveInBucketOneWithoutDuration",
                        {sample(100, 500), sample(200, 600), sample(400, 700), sample(0, 800), sample(900, 900)},
                        ETAFileCountBucket::small,
                        ETAPrediction{"Usually under 20 minutes", ETAEstimateConfidence::calibrated, 5}},
        CalibrationCase{"FourWithTwoInBucketUsesAll",
                        {sample(30, 500), sample(40, 600), sample(400, 20000), sample(500, 30000)},
                        ETAFileCountBucket::small, ETAPrediction{"Often under 5 minutes", ETAEstimateConfidence::early, 4}},
        CalibrationCase{"TwoSimilarAreTooFew", {sample(30, 500), sample(40, 600)}, ETAFileCountBucket::small,
                        std::nullopt},
        CalibrationCase{"OtherScopesDoNotCount",
                        {sample(30, 500), sample(40, 600), sample(50, 700, ETASourceScope::mixed)},
                        ETAFileCountBucket::small, std::nullopt},
        CalibrationCase{"NoPositiveDuration", {sample(0, 500), sample(-1, 600), sample(0, 700)},
                        ETAFileCountBucket::small, std::nullopt},
        CalibrationCase{"EightEstablished",
                        {sample(4000, 60000), sample(4000, 60000), sample(4000, 60000), sample(4000, 60000),
                         sample(4000, 60000), sample(4000, 60000), sample(4000, 60000), sample(11000, 60000),
                         sample(1, 5)},
                        ETAFileCountBucket::huge,
                        ETAPrediction{"Roughly 1 to 3 hours", ETAEstimateConfidence::established, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

// Median 5000 seconds gives "Roughly 1 to 3 hours", and three samples give the early note. Score
// and level stay at the heuristic values of a single plain folder (1, normal).
TEST(ScanTimeEstimate, CalibratedLabelReplacesTheHeuristicOnly) {
    std::vector<ETACalibrationSample> samples{sample(4000, 50), sample(5000, 60), sample(6000, 70)};
    const auto result = assessScanTimeRisk({root("/srv/photos")}, samples, context());
    EXPECT_EQ(result.estimateLabel, "Roughly 1 to 3 hours");
    EXPECT_EQ(result.estimateNote, "Early calibration (3 similar completed scans); estimate may still shift.");
    EXPECT_EQ(result.score, 1);
    EXPECT_EQ(result.level, ScanTimeRiskLevel::normal);
}

TEST(ScanTimeEstimate, LabelEdgesAndNotes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each threshold belongs to the longer label: 60, 300, 1200, 3600 and 10800 each move up a
    // step. NaN and negative values fall to the shortest label.
    const std::vector<std::pair<double, std::string>> edges{
        {59.9, "Often under 1 minute"},     {60, "Often under 5 minutes"},     {nan, "Often under 1 minute"},
        {-5, "Often under 1 minute"},       {299.99, "Often under 5 minutes"}, {300, "Usually under 20 minutes"},
        {1200, "Roughly 20 to 60 minutes"}, {3600, "Roughly 1 to 3 hours"},   {10800, "Likely over 3 hours"}};
    // Streaming the seconds into the failure message shows which edge failed.
    for (const auto& [seconds, label] : edges) EXPECT_EQ(estimateLabel(seconds), label) << seconds;

    EXPECT_EQ(calibrationNote(ETAEstimateConfidence::calibrated, 5), "Calibrated from 5 recent similar completed scans.");
    EXPECT_EQ(calibrationNote(ETAEstimateConfidence::established, 9),
              "Based on 9 recent similar completed scans on this computer.");
    // An even count averages the middle two: {100, 200, 400, 900} sorts to (200+400)/2=300. An
    // empty list has no median.
    EXPECT_EQ(median({}), std::nullopt);
    EXPECT_EQ(median({3, 1, 2}), 2);
    EXPECT_EQ(median({400, 100, 900, 200}), 300);
}

// An empty list counts as `foldersOnly`. One folder and one volume together give `mixed`.
TEST(ScanTimeEstimate, SourceScope) {
    EXPECT_EQ(etaSourceScope({}), ETASourceScope::foldersOnly);
    EXPECT_EQ(etaSourceScope({root("/a")}), ETASourceScope::foldersOnly);
    EXPECT_EQ(etaSourceScope({root("/", ScanSourceKind::volume)}), ETASourceScope::volumesOnly);
    EXPECT_EQ(etaSourceScope({root("/a"), root("/", ScanSourceKind::volume)}), ETASourceScope::mixed);
}

}  // namespace
