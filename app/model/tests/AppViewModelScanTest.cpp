// A scan through the real model with fake seams: the start, the walk's
// progress, the finish step and the cloud-file question.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

#include <QLocale>

#include "FileAccessManager.h"
#include "MainThreadExecutor.h"
#include "ScanCompletion.h"
#include "ScanModelRig.h"
#include "ScanTuning.h"

namespace dorvane {
namespace {

using test::PreparedWalk;
using test::ScanModelRig;
using test::hashReport;
using test::walkReport;
using Phase = PipelineProgress::Phase;

// Builds a walk result whose undownloaded-cloud count is `cloudFiles` but whose list of cloud
// paths is capped at 16, so a count and its samples can differ: `walkResult(100, 10)` gives ten
// paths "/cloud/file-0" through "/cloud/file-9", while `walkResult(100, 40)` would report 40 but
// list only 16.
EnumerationResult walkResult(std::int64_t enumerated, std::int64_t cloudFiles = 0) {
    EnumerationResult result;
    result.stats.enumeratedCount = enumerated;
    result.undownloadedCloudFileCount = cloudFiles;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(cloudFiles, 16); ++i)
        result.undownloadedCloudFiles.push_back(FileURL("/cloud/file-" + std::to_string(i)));
    return result;
}

// Returns the messages from the first occurrence of `from` to the end, inclusive, so entries
// logged while the rig was being set up are ignored; if `from` never appears, `find` yields
// `end()` and the result is empty, which makes the size checks below fail rather than read out of
// range.
std::vector<std::string> tail(const std::vector<std::string>& all, const std::string& from) {
    const auto it = std::find(all.begin(), all.end(), from);
    return {it, all.end()};
}

// With the only source excluded, `startScan` must return without any side effect: no scanning
// signal, no start entry, no run ID and no walk.
TEST(AppViewModelScan, AllSourcesExcludedStartsNothing) {
    ScanModelRig rig;
    const ScanSource source = rig.addSource("a");
    AppViewModel& model = rig.model();
    model.setIncludeInScans(source.id, false);
    QSignalSpy scanning(&model, &AppViewModel::isScanningChanged);
    model.startScan();
    EXPECT_FALSE(model.isScanning());
    EXPECT_EQ(scanning.count(), 0);
    EXPECT_EQ(rig.count("Scan started."), 0);
    EXPECT_FALSE(AppViewModelTestSeam::activeScanRunID(model));
    EXPECT_TRUE(rig.enumerator.calls().empty());
}

// Both sources count toward the start entry, but only `a` reaches the walk and only `a` is opened
// and later closed; `b` is never opened, so its count stays at zero.
TEST(AppViewModelScan, SourceThatDoesNotOpenIsLeftOutAndOnlyTheOpenedOneIsClosed) {
    ScanModelRig rig;
    rig.addSource("a");
    rig.addSource("b");
    const std::string denied = rig.fixture.path("b");
    // The sandbox variable is set only around the model's construction, and it is unset right
    // after so it does not leak into later tests in the same process.
    qputenv("APP_SANDBOX_CONTAINER_ID", "test");  // refused access counts only when sandboxed
    AppViewModel& model = rig.model();
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    // Both resolve as ready when the scan refreshes them; then b's access is refused.
    QObject::connect(&rig.fixture.accessManager(), &FileAccessManager::statesChanged, &model,
                     [&] { rig.fixture.bookmarks.denied.insert(denied); });
    // Closing the hash gate holds the pipeline mid-scan, so the walk's roots and the open access
    // count can be checked while the scan still holds `a` open.
    rig.pipeline.gates.close("hash");
    model.startScan();
    ASSERT_TRUE(ScanModelRig::waitForGate(rig.pipeline.gates, "hash"));

    const auto started = rig.entry("Scan started.");
    ASSERT_TRUE(started);
    // The count is taken from the sources included at the start, before `b` was refused, hence "2"
    // even though only one root is walked.
    EXPECT_EQ(started->metadata.at("sourceCount"), "2");
    ASSERT_EQ(rig.enumerator.calls().size(), 1u);
    ASSERT_EQ(rig.enumerator.calls()[0].roots.size(), 1u);
    EXPECT_EQ(rig.enumerator.calls()[0].roots[0].url.path(), rig.fixture.path("a"));
    EXPECT_EQ(rig.fixture.bookmarks.openAccess[rig.fixture.path("a")], 1);

    // Releasing the gate lets the scan finish, after which every access the scan opened must be
    // closed again.
    rig.pipeline.gates.open("hash");
    ASSERT_TRUE(rig.waitUntilIdle());
    EXPECT_EQ(rig.fixture.bookmarks.openAccess[rig.fixture.path("a")], 0);
    EXPECT_EQ(rig.fixture.bookmarks.openAccess[denied], 0);
    EXPECT_EQ(rig.fixture.accessManager().activeAccessCount(model.sources()[0].id), 0);
}

// Runs the scan twice: 8 GiB of memory must trigger the tuning and 32 GiB must not. Each case
// builds a fresh rig, so nothing carries over between the two cases.
TEST(AppViewModelScan, LowMemoryTuningIsWrittenRightAfterTheStartAndReachesTheWalk) {
    struct Case {
        std::uint64_t memory;
        bool tuned;
    };
    for (const Case c : {Case{8 * kGiB, true}, Case{32 * kGiB, false}}) {
        ScanModelRig rig;
        rig.addSource("a");
        rig.memory.physical = c.memory;
        rig.model().startScan();
        ASSERT_TRUE(rig.waitUntilIdle());
        // `messages[0]` is the start entry, so `messages[1]` checks that the tuning entry comes
        // immediately after it, before anything else is logged.
        const auto messages = tail(rig.messages(), "Scan started.");
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages[1] == "Applied low-memory scan tuning for this device.", c.tuned) << messages[1];
        const ScanOptions walked = rig.enumerator.calls().at(0).options;
        // Tuned values against defaults: partial hash 65536 to 32768 bytes, full-hash chunk
        // 4194304 to 1048576 bytes, and reads per volume 3 to 1.
        EXPECT_EQ(walked.partialHashBytes, c.tuned ? 32768 : 65536);
        EXPECT_EQ(walked.fullHashChunkBytes, c.tuned ? 1048576 : 4194304);
        EXPECT_EQ(walked.maxConcurrentReadsPerVolume, c.tuned ? 1 : 3);
        // The pipeline's own options must carry the same per-volume read limit, so the tuning is
        // applied to both the walk and the hashing.
        EXPECT_EQ(rig.pipeline.calls().at(0).options.maxConcurrentReadsPerVolume, c.tuned ? 1 : 3);
        if (c.tuned) {
            // The tuning entry records the three tuned values as decimal strings.
            EXPECT_EQ(rig.entry("Applied low-memory scan tuning for this device.")->metadata,
                      (DiagnosticMetadata{{"maxConcurrentReadsPerVolume", "1"},
                                          {"fullHashChunkBytes", "1048576"},
                                          {"partialHashBytes", "32768"}}));
        }
    }
}

// A spool that cannot be parsed is logged as an error with a non-empty message and the spool file
// is removed. The scan still counts as completed, just with no duplicate groups.
TEST(AppViewModelScan, GarbageSpoolIsAnErrorEntryAndGone) {
    ScanModelRig rig;
    rig.addSource("a");
    // The rig's own spool reader is replaced by the real loader, so the unparsable spool text
    // actually goes through parsing.
    rig.enumerator.realSpoolLoader = true;
    rig.enumerator.prepare({PreparedWalk{{}, walkResult(12), true, "this is not a record\n"}});
    rig.model().startScan();
    ASSERT_TRUE(rig.waitUntilIdle());
    const auto failed = rig.entry("Failed to read candidate spool file.");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->level, DiagnosticLogLevel::error);
    EXPECT_FALSE(failed->metadata.at("error").empty());
    EXPECT_TRUE(rig.enumerator.spoolFilesLeft().empty());
    EXPECT_TRUE(rig.model().duplicateGroups().empty());
    EXPECT_TRUE(rig.model().hasCompletedScan());
}

// Ten thousand walk reports, every one let through: all are applied before
// phase one ends, so the bar stays full and the status line stays empty.
TEST(AppViewModelScan, PostedWalkProgressNeverLandsAfterPhaseOne) {
    // Ten thousand reports through the throttle; afterwards the phase-one display must still show
    // a full bar and an empty status line.
    ScanModelRig rig;
    rig.addSource("a");
    rig.uptime.step = 0.25;  // every report is past the throttle's interval
    PreparedWalk walk{{}, walkResult(5000)};
    // First pass: the count rises 1..5000. Second pass: the count stays at 5000 and the fraction
    // rises from 1/5000 to exactly 1.0.
    for (int i = 1; i <= 5000; ++i) walk.reports.push_back(walkReport(i));
    for (int i = 1; i <= 5000; ++i)
        walk.reports.push_back(walkReport(5000, EnumerationProgress::Pass::second, i / 5000.0));
    rig.enumerator.prepare({walk});
    // The hash gate keeps the scan in size bucketing, so any walk report that lands late would be
    // visible as a changed fraction or a non-empty status.
    rig.pipeline.gates.close("hash");
    AppViewModel& model = rig.model();
    QSignalSpy status(&model, &AppViewModel::enumerationStatusTextChanged);
    model.startScan();
    ASSERT_TRUE(ScanModelRig::waitForGate(rig.pipeline.gates, "hash"));
    // Checked once before and once after draining posted main-thread work and Qt events; both
    // checks must agree, so no queued report may overwrite the phase-one state.
    EXPECT_EQ(model.progressFraction(), std::optional<double>(1.0));
    EXPECT_FALSE(model.enumerationStatusText());
    rig.drainMainThread();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.progressFraction(), std::optional<double>(1.0));
    EXPECT_FALSE(model.enumerationStatusText());
    EXPECT_EQ(model.progressPhase(), Phase::sizeBucketing);
    // `filesScannedLive` matches the last report's count of 5000.
    EXPECT_EQ(model.filesScannedLive(), 5000);
    EXPECT_GT(status.count(), 1000);  // the reports did reach the main thread
}

// Exercises the full finish step: merging walk and hash stats, dropping invalid groups, logging,
// the activity record, the ETA sample, source stamps and the release of power and sleep holds.
TEST(AppViewModelScan, FinishStepPublishesMergesRecordsAndStamps) {
    ScanModelRig rig;
    const ScanSource source = rig.addSource("a", "Alpha");
    AppViewModel& model = rig.model();
    const DuplicateGroup pair = rig.fixture.writeGroup(source.id, {"a/one.txt", "a/two.txt"}, "same content");
    // A group with a single file is invalid, so it is dropped, which produces the "Removed invalid
    // duplicate groups." entry and leaves one group.
    DuplicateGroup lonely = rig.fixture.writeGroup(source.id, {"a/three.txt"}, "other");

    EnumerationResult result = walkResult(7);
    // The walk contributes 3 hidden skips and one error, and the pipeline contributes 2 unreadable
    // skips and one error. The merged stats must hold both skip reasons and 2 errors, with the
    // walk's error first.
    result.stats.skippedByReason.add(SkipReason::hiddenSkipped, 3);
    ScanError walkError;
    walkError.message = "walk error";
    result.stats.errors.push_back(walkError);
    rig.enumerator.prepare({PreparedWalk{{}, result}});
    rig.pipeline.prepared.groups = {pair, lonely};
    rig.pipeline.prepared.stats.skippedByReason.add(SkipReason::unreadable, 2);
    ScanError hashError;
    hashError.message = "hash error";
    rig.pipeline.prepared.stats.errors.push_back(hashError);
    rig.pipeline.prepared.stats.fullHashedCount = 2;
    rig.pipeline.reports = {hashReport(Phase::sizeBucketing, 0, 3), hashReport(Phase::fullHashing, 1, 2),
                            hashReport(Phase::finished, 2, 2)};
    // A completed scan adds exactly one ETA calibration sample; the cancelled test below checks
    // that a cancel adds none.
    const int samplesBefore = model.etaCalibrationSampleCount();
    QSignalSpy sourcesChanged(&model, &AppViewModel::sourcesChanged);

    model.startScan();
    // Scanning, the power hold and the sleep delay are all in place right after `startScan`
    // returns, before the scan runs to idle.
    EXPECT_TRUE(model.isScanning());
    EXPECT_EQ(rig.power.acquires, 1);
    EXPECT_TRUE(rig.sleepWake.isDelayingSleep());
    ASSERT_TRUE(rig.waitUntilIdle());

    ASSERT_EQ(model.duplicateGroups().size(), 1u);
    EXPECT_EQ(model.duplicateGroups()[0].id(), pair.id());
    EXPECT_EQ(model.scanStats().duplicateGroupCount, 1);
    EXPECT_EQ(model.scanStats().enumeratedCount, 7);
    EXPECT_EQ(model.scanStats().fullHashedCount, 2);
    EXPECT_EQ(model.scanStats().skippedByReason[SkipReason::hiddenSkipped], 3);
    EXPECT_EQ(model.scanStats().skippedByReason[SkipReason::unreadable], 2);
    ASSERT_EQ(model.scanStats().errors.size(), 2u);
    EXPECT_EQ(model.scanStats().errors[0].message, "walk error");
    EXPECT_TRUE(model.scanStats().endedAt);
    EXPECT_EQ(model.progressPhase(), Phase::finished);
    EXPECT_EQ(model.progressFraction(), std::optional<double>(1.0));
    EXPECT_TRUE(model.hasCompletedScan());
    EXPECT_TRUE(model.hasCompletedScanThisSession());
    // `markedForTrash` holds one entry after the surviving pair is published.
    EXPECT_EQ(model.markedForTrash().size(), 1u);

    // The exact order of the entries after the start entry; the peak-memory entry comes just
    // before the finish entry.
    EXPECT_EQ(tail(rig.messages(), "Scan started."),
              (std::vector<std::string>{"Scan started.", "Phase 1 completed.", "Removed invalid duplicate groups.",
                                        "Peak memory during scan.", "Scan finished."}));
    // Both peak figures are printed with one decimal place.
    EXPECT_EQ(rig.entry("Peak memory during scan.")->metadata,
              (DiagnosticMetadata{{"peakResidentMB", "100.0"}, {"peakFootprintMB", "50.0"}}));
    const auto finished = rig.entry("Scan finished.");
    EXPECT_EQ(finished->metadata.at("duplicates"), "1");
    EXPECT_EQ(finished->metadata.at("enumeratedCount"), "7");
    EXPECT_EQ(finished->metadata.at("errorCount"), "2");
    // The finish entry carries the same run ID as the start entry, and the model's active run ID
    // is cleared once the scan is idle.
    EXPECT_TRUE(finished->scanRunID);
    EXPECT_EQ(finished->scanRunID, rig.entry("Scan started.")->scanRunID);
    EXPECT_FALSE(AppViewModelTestSeam::activeScanRunID(model));

    ASSERT_FALSE(model.activityLogs().empty());
    const ScanRunLog& record = model.activityLogs().front();
    EXPECT_EQ(record.runID, finished->scanRunID);
    EXPECT_EQ(record.sourceNames, std::vector<std::string>{"Alpha"});
    EXPECT_EQ(record.duplicateGroups, 1);
    // Two copies of the 12-byte "same content" make one reclaimable copy, so 12 bytes.
    EXPECT_EQ(record.reclaimableBytes, static_cast<std::int64_t>(std::string("same content").size()));
    EXPECT_EQ(record.errorCount, 2);
    EXPECT_EQ(model.etaCalibrationSampleCount(), samplesBefore + 1);

    ASSERT_EQ(model.sources().size(), 1u);
    // The finish step stamps `lastScanAt` on the scanned source and emits `sourcesChanged`.
    EXPECT_TRUE(model.sources()[0].lastScanAt);
    EXPECT_GE(sourcesChanged.count(), 1);
    EXPECT_EQ(rig.fixture.bookmarks.openAccess[rig.fixture.path("a")], 0);
    EXPECT_EQ(rig.power.releases, 1);
    EXPECT_FALSE(rig.power.isHeld());
    EXPECT_FALSE(rig.sleepWake.isDelayingSleep());
}

TEST(AppViewModelScan, CancelledScanWarnsRecordsAndTeachesNothing) {
    // The current locale is saved, then switched to German where available, whose decimal
    // separator is a comma; the peak figure must still be printed with a dot.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    {
        ScanModelRig rig;
        rig.addSource("a");
        // 13107200 bytes / 1048576 = 12.5 MB resident. With no footprint value, the entry below
        // has no `peakFootprintMB` key at all.
        rig.memory.current = {13107200, std::nullopt};  // footprint never measured
        rig.pipeline.gates.close("hash");
        AppViewModel& model = rig.model();
        const int samplesBefore = model.etaCalibrationSampleCount();
        const std::size_t recordsBefore = model.activityLogs().size();
        model.startScan();
        ASSERT_TRUE(ScanModelRig::waitForGate(rig.pipeline.gates, "hash"));
        // Right after `stopScan` the model is stopping but still scanning, until the held pipeline
        // unwinds.
        model.stopScan();
        EXPECT_TRUE(model.isStoppingScan());
        EXPECT_TRUE(model.isScanning());
        ASSERT_TRUE(rig.waitUntilIdle());

        const auto cancelled = rig.entry("Scan cancelled.");
        ASSERT_TRUE(cancelled);
        EXPECT_EQ(cancelled->level, DiagnosticLogLevel::warning);
        EXPECT_FALSE(rig.entry("Scan finished."));
        EXPECT_EQ(rig.entry("Peak memory during scan.")->metadata, (DiagnosticMetadata{{"peakResidentMB", "12.5"}}))
            << (german ? "German locale" : "C locale");
        // A cancelled scan still adds an activity record, but it adds no ETA sample and does not
        // count as completed. The phase ends as finished, whereas a cancel at the cloud prompt
        // leaves it idle.
        EXPECT_EQ(model.activityLogs().size(), recordsBefore + 1);
        EXPECT_EQ(model.etaCalibrationSampleCount(), samplesBefore);
        EXPECT_FALSE(model.hasCompletedScan());
        EXPECT_FALSE(model.hasCompletedScanThisSession());
        EXPECT_EQ(model.progressPhase(), Phase::finished);
        EXPECT_EQ(rig.fixture.bookmarks.openAccess[rig.fixture.path("a")], 0);
        EXPECT_EQ(tail(rig.messages(), "Stop requested by user.").size(), 3u);  // stop, peak memory, cancelled
    }
    // Restores the locale saved at the start so later tests run under the original locale.
    std::setlocale(LC_ALL, saved.c_str());
}

// ---- The cloud-file question ---------------------------------------------------

class CloudQuestion : public ::testing::Test {
protected:
    // The first walk finds 10 undownloaded cloud files out of 100. The second prepared walk, with
    // 110 files and no cloud files, is used only if the user chooses to download. With handling
    // set to ask, setup waits up to ten seconds for the prompt to appear.
    void SetUp() override {
        rig.addSource("a");
        EnumerationResult first = walkResult(100, 10);
        rig.enumerator.prepare({PreparedWalk{{}, first, true}, PreparedWalk{{}, walkResult(110), true}});
        ScanOptions options = rig.model().scanOptions();
        options.cloudFilesHandling = CloudFilesHandling::ask;
        rig.model().setScanOptions(options);
        rig.model().startScan();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.model().showCloudFilesPrompt(); }, 10000));
    }
    // After a stop or a sleep, the prompt closes and the scan winds down. A download answer given
    // afterwards must change nothing: still one walk, no pipeline run, a single cancel entry and
    // no spool left. `bySleep` is what `sleepInterruptedScan` must report.
    void expectCancelledByInterruption(bool bySleep) {
        AppViewModel& model = rig.model();
        expectClosedQuestion();
        ASSERT_TRUE(rig.waitUntilIdle());
        model.resolveCloudFilesPrompt(CloudFilesPromptAction::download);
        QCoreApplication::processEvents();
        EXPECT_FALSE(model.isScanning());
        EXPECT_EQ(rig.enumerator.calls().size(), 1u);
        EXPECT_TRUE(rig.pipeline.calls().empty());
        EXPECT_EQ(rig.count("Scan cancelled at iCloud download prompt."), 1);
        EXPECT_TRUE(rig.enumerator.spoolFilesLeft().empty());
        EXPECT_EQ(model.sleepInterruptedScan(), bySleep);
        EXPECT_EQ(rig.fixture.bookmarks.openAccess[rig.fixture.path("a")], 0);
    }
    // A closed question means the prompt is hidden and its count and sample paths are reset to
    // empty.
    void expectClosedQuestion() {
        EXPECT_FALSE(rig.model().showCloudFilesPrompt());
        EXPECT_EQ(rig.model().cloudFilesPromptFileCount(), 0);
        EXPECT_TRUE(rig.model().cloudFilesPromptSamplePaths().empty());
    }
    ScanModelRig rig;
};

// Of the ten listed cloud paths, the prompt shows only the first four, while the scan is still
// running.
TEST_F(CloudQuestion, OpensWithCountAndFourSamples) {
    AppViewModel& model = rig.model();
    EXPECT_EQ(model.cloudFilesPromptFileCount(), 10);
    EXPECT_EQ(model.cloudFilesPromptSamplePaths(),
              (std::vector<std::string>{"/cloud/file-0", "/cloud/file-1", "/cloud/file-2", "/cloud/file-3"}));
    EXPECT_TRUE(model.isScanning());
}

// Skip keeps the first walk's result (100 files) with no second walk, and it logs how many cloud
// files were skipped.
TEST_F(CloudQuestion, SkipGoesOnWithThisWalk) {
    rig.model().resolveCloudFilesPrompt(CloudFilesPromptAction::skip);
    expectClosedQuestion();
    ASSERT_TRUE(rig.waitUntilIdle());
    EXPECT_EQ(rig.entry("Continuing scan and skipping undownloaded iCloud files.")->metadata,
              (DiagnosticMetadata{{"skippedCloudFiles", "10"}}));
    EXPECT_EQ(rig.enumerator.calls().size(), 1u);
    EXPECT_EQ(rig.model().scanStats().enumeratedCount, 100);
    EXPECT_TRUE(rig.model().hasCompletedScan());
}

// Download triggers a second walk with handling set to auto-download, so the prompt is not shown
// again. That walk keeps the first walk's start time and supplies the final count of 110, and both
// walks' spool files are deleted.
TEST_F(CloudQuestion, DownloadWalksAgainWithoutAskingTwice) {
    QSignalSpy asked(&rig.model(), &AppViewModel::showCloudFilesPromptChanged);
    rig.model().resolveCloudFilesPrompt(CloudFilesPromptAction::download);
    ASSERT_TRUE(rig.waitUntilIdle());
    EXPECT_EQ(asked.count(), 1);  // only its closing
    EXPECT_EQ(rig.entry("User requested iCloud download before continuing scan.")->metadata,
              (DiagnosticMetadata{{"requestedDownloads", "10"}}));
    const auto calls = rig.enumerator.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].options.cloudFilesHandling, CloudFilesHandling::autoDownload);
    EXPECT_EQ(calls[1].initialStats.startedAt, calls[0].initialStats.startedAt);
    EXPECT_EQ(rig.model().scanStats().startedAt, calls[0].initialStats.startedAt);
    EXPECT_EQ(rig.model().scanStats().enumeratedCount, 110);
    EXPECT_EQ(rig.enumerator.deleted().size(), 2u);
    EXPECT_TRUE(rig.enumerator.spoolFilesLeft().empty());
}

// Cancel at the prompt cleans up without the usual cancel path. Phase and fraction return to idle
// and none, with no "Scan cancelled." entry, no activity record, no pipeline run, and the run ID
// and power hold released.
TEST_F(CloudQuestion, CancelEndsTheScanWithTheCleanUpAlone) {
    AppViewModel& model = rig.model();
    const std::size_t recordsBefore = model.activityLogs().size();
    model.resolveCloudFilesPrompt(CloudFilesPromptAction::cancel);
    expectClosedQuestion();
    ASSERT_TRUE(rig.waitUntilIdle());
    EXPECT_FALSE(model.isScanning());
    EXPECT_FALSE(model.isStoppingScan());
    EXPECT_FALSE(model.hasCompletedScan());
    EXPECT_EQ(model.progressPhase(), Phase::idle);
    EXPECT_FALSE(model.progressFraction());
    EXPECT_EQ(rig.entry("Scan cancelled at iCloud download prompt.")->level, DiagnosticLogLevel::warning);
    EXPECT_EQ(rig.entry("Scan cancelled at iCloud download prompt.")->metadata,
              (DiagnosticMetadata{{"undownloadedCloudFiles", "10"}}));
    EXPECT_FALSE(rig.entry("Scan cancelled."));
    EXPECT_EQ(model.activityLogs().size(), recordsBefore);
    EXPECT_TRUE(rig.pipeline.calls().empty());
    EXPECT_TRUE(rig.enumerator.spoolFilesLeft().empty());
    EXPECT_EQ(rig.fixture.bookmarks.openAccess[rig.fixture.path("a")], 0);
    EXPECT_FALSE(AppViewModelTestSeam::activeScanRunID(model));
    EXPECT_FALSE(rig.power.isHeld());
}

TEST_F(CloudQuestion, StopWhileAskingCancelsAndALateAnswerDoesNothing) {
    rig.model().stopScan();
    expectCancelledByInterruption(false);
}

TEST_F(CloudQuestion, SleepWhileAskingCancelsAndALateAnswerDoesNothing) {
    rig.sleepWake.sleep();
    // Sleep is handled through the sleep/wake seam rather than a direct call, so the test waits
    // until the model reacts before checking.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.model().isStoppingScan() || !rig.model().isScanning(); }, 10000));
    expectCancelledByInterruption(true);
}

// A stop queued on the main thread before the question's step: the step
// finds the scan stopping and answers cancel without opening the question.
TEST(AppViewModelScan, StopQueuedBeforeTheQuestionOpensNoQuestion) {
    ScanModelRig rig;
    rig.addSource("a");
    rig.enumerator.prepare({PreparedWalk{{}, walkResult(100, 3), true}});
    AppViewModel& model = rig.model();
    ScanOptions options = model.scanOptions();
    options.cloudFilesHandling = CloudFilesHandling::ask;
    model.setScanOptions(options);
    // The "ask" step gate holds the scan just before the question's step runs.
    rig.steps.close("ask");
    QSignalSpy asked(&model, &AppViewModel::showCloudFilesPromptChanged);
    model.startScan();
    ASSERT_TRUE(ScanModelRig::waitForGate(rig.steps, "ask"));
    // `stopScan` is posted through the model's executor while the step gate is still closed.
    model.executor().post([&] { model.stopScan(); });
    rig.steps.open("ask");
    ASSERT_TRUE(rig.waitUntilIdle());
    // No change signal at all means the prompt was never shown, yet the prompt-specific cancel
    // entry is still logged once.
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(rig.count("Scan cancelled at iCloud download prompt."), 1);
    EXPECT_TRUE(rig.pipeline.calls().empty());
    EXPECT_TRUE(rig.enumerator.spoolFilesLeft().empty());
    EXPECT_EQ(rig.fixture.bookmarks.openAccess[rig.fixture.path("a")], 0);
}

}  // namespace
}  // namespace dorvane
