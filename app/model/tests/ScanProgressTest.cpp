/*
 * Unit tests for the scan's pure helpers: walk status text and fractions, publishing pipeline
 * reports, merging walk and pipeline stats, memory-based tuning caps, and the diagnostic metadata
 * written at scan start, at the end of phase one and at completion. Each test builds its inputs by
 * hand and compares exact outputs, so the tests fix formats, clamping, truncation and locale
 * handling.
 */
#include <gtest/gtest.h>

#include <clocale>

#include <QLocale>

#include "ScanCompletion.h"
#include "ScanProgress.h"
#include "ScanTuning.h"

namespace dorvane {
namespace {

using Phase = PipelineProgress::Phase;

// Builds an error that carries only a message.
ScanError scanError(std::string message) {
    ScanError error;
    error.message = std::move(message);
    return error;
}

TEST(ScanProgress, StatusLineNamesPassRootAndCount) {
    EnumerationProgress progress;
    progress.pass = EnumerationProgress::Pass::first;
    progress.currentRootName = "Documents";
    progress.currentRootIndex = 2;
    progress.totalRoots = 3;
    progress.enumeratedCount = 1500;
    // The count is printed without digit grouping; the second case shows 1234567 unchanged.
    EXPECT_EQ(enumerationStatusText(progress), "Pass 1/2 \u2022 Scanning Documents (2/3) \u2022 1500 files checked");
    progress.pass = EnumerationProgress::Pass::second;
    progress.enumeratedCount = 1234567;
    EXPECT_EQ(enumerationStatusText(progress), "Pass 2/2 \u2022 Scanning Documents (2/3) \u2022 1234567 files checked");
}

TEST(ScanProgress, WalkFractionMapsPassTwoOntoTheUpperHalf) {
    EnumerationProgress progress;
    progress.pass = EnumerationProgress::Pass::second;
    // Pass 2 maps its fraction onto the upper half: 0 gives 0.5 and 0.5 gives 0.75, while 1.0
    // gives 0.99 rather than 1 and −1 gives 0.5.
    const std::pair<double, double> cases[] = {{0, 0.5}, {0.5, 0.75}, {1.0, 0.99}, {-1, 0.5}};
    for (auto [passFraction, expected] : cases) {
        progress.passFraction = passFraction;
        EXPECT_EQ(enumerationProgressFraction(progress), expected) << passFraction;
    }
    // Without a pass fraction there is no overall fraction, and pass 1 has none even with a
    // fraction set.
    progress.passFraction.reset();
    EXPECT_FALSE(enumerationProgressFraction(progress));
    progress.pass = EnumerationProgress::Pass::first;
    progress.passFraction = 0.5;
    EXPECT_FALSE(enumerationProgressFraction(progress));
}

TEST(ScanProgress, PipelineReportPublishesPhaseFractionAndCount) {
    struct Case {
        Phase phase;
        std::int64_t completed, total;
        std::optional<double> fraction;
    };
    // Hashing phases give completed/total: 12 of 10 is clamped to 1.0 and 5 of 0 gives 0.0. Size
    // bucketing and idle have no fraction, and finished is 1.0 even at 0 of 0.
    const Case cases[] = {
        {Phase::partialHashing, 5, 0, 0.0},  {Phase::partialHashing, 12, 10, 1.0}, {Phase::fullHashing, 1, 4, 0.25},
        {Phase::byteComparing, 3, 6, 0.5},   {Phase::sizeBucketing, 1, 2, std::nullopt},
        {Phase::idle, 1, 2, std::nullopt},   {Phase::finished, 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        PipelineProgress report;
        report.phase = c.phase;
        report.completed = c.completed;
        report.total = c.total;
        // The report's own count of 0 must be replaced by the live count passed in, while other
        // stats such as fullHashedCount pass through.
        report.stats.enumeratedCount = 0;
        report.stats.fullHashedCount = 7;
        const auto published = applyPipelineProgress(report, 4321);
        EXPECT_EQ(published.phase, c.phase);
        EXPECT_EQ(published.fraction, c.fraction) << rawValue(c.phase);
        EXPECT_EQ(published.filesScannedLive, 4321);
        EXPECT_EQ(published.stats.enumeratedCount, 4321);
        EXPECT_EQ(published.stats.fullHashedCount, 7);
    }
}

// Merging takes the enumerated count from the walk and the candidate count and bytes hashed from
// the pipeline. It adds skips per reason (unreadable 1 + 2 = 3) and keeps the walk's start (100,
// not 150). The end time is the pipeline's when it has one, otherwise the time passed in.
TEST(ScanProgress, MergeAddsSkipsAndPutsTheWalksErrorsFirst) {
    ScanStats walk;
    walk.enumeratedCount = 500;
    walk.candidateCount = 99;  // the pipeline's count wins
    walk.skippedByReason.add(SkipReason::hiddenSkipped, 3);
    walk.skippedByReason.add(SkipReason::unreadable, 1);
    walk.errors.push_back(scanError("walk"));
    walk.startedAt = Date{100};
    ScanStats pipeline;
    pipeline.candidateCount = 40;
    pipeline.bytesHashed = 4096;
    pipeline.skippedByReason.add(SkipReason::unreadable, 2);
    pipeline.errors.push_back(scanError("hash"));
    pipeline.startedAt = Date{150};
    pipeline.endedAt.reset();

    const ScanStats merged = mergeStats(walk, pipeline, Date{200});
    EXPECT_EQ(merged.enumeratedCount, 500);
    EXPECT_EQ(merged.candidateCount, 40);
    EXPECT_EQ(merged.bytesHashed, 4096);
    EXPECT_EQ(merged.skippedByReason[SkipReason::hiddenSkipped], 3);
    EXPECT_EQ(merged.skippedByReason[SkipReason::unreadable], 3);
    // A reason neither side counted stays absent from the map rather than being stored as zero.
    EXPECT_FALSE(merged.skippedByReason.contains(SkipReason::cancelled));
    ASSERT_EQ(merged.errors.size(), 2u);
    EXPECT_EQ(merged.errors[0].message, "walk");
    EXPECT_EQ(merged.errors[1].message, "hash");
    EXPECT_EQ(merged.startedAt, Date{100});
    EXPECT_EQ(merged.endedAt, Date{200});

    pipeline.endedAt = Date{180};
    EXPECT_EQ(mergeStats(walk, pipeline, Date{200}).endedAt, Date{180});
}

TEST(ScanTuning, CapsFollowPhysicalMemory) {
    ScanOptions options;  // 65536, 4194304, 3
    struct Case {
        std::optional<std::uint64_t> memory;
        std::int64_t partial, chunk, reads;
    };
    // Up to 8 GiB inclusive: 32 KiB partial hashes, 1 MiB chunks and one read. Above that up to 16
    // GiB: 64 KiB, 2 MiB and two reads. Above 16 GiB, or with no size known, the defaults stay.
    const Case cases[] = {
        {4 * kGiB, 32768, 1048576, 1},
        {8 * kGiB, 32768, 1048576, 1},
        {8 * kGiB + 1, 65536, 2097152, 2},
        {16 * kGiB, 65536, 2097152, 2},
        {16 * kGiB + 1, 65536, 4194304, 3},
        {32 * kGiB, 65536, 4194304, 3},
        {std::nullopt, 65536, 4194304, 3},
    };
    for (const Case& c : cases) {
        const ScanOptions tuned = adjustedScanOptionsForDevice(options, c.memory);
        EXPECT_EQ(tuned.partialHashBytes, c.partial);
        EXPECT_EQ(tuned.fullHashChunkBytes, c.chunk);
        EXPECT_EQ(tuned.maxConcurrentReadsPerVolume, c.reads);
        // In every row here, the tuning counts as changed exactly when the reads cap moved off 3.
        EXPECT_EQ(scanTuningChanged(options, tuned), c.reads != 3);
    }
    // A partial size already under the cap (16384 against 32768) is kept, and unrelated options
    // pass through.
    options.partialHashBytes = 16384;
    options.cloudFilesHandling = CloudFilesHandling::skip;
    const ScanOptions tuned = adjustedScanOptionsForDevice(options, 8 * kGiB);
    EXPECT_EQ(tuned.partialHashBytes, 16384);
    EXPECT_EQ(tuned.cloudFilesHandling, CloudFilesHandling::skip);
}

TEST(ScanCompletion, NumbersIgnoreTheLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    // The skip returns before anything is changed, so there is nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale here";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // 13107200 bytes / 1048576 = 12.5, written with a dot under a locale that uses a decimal
    // comma.
    EXPECT_EQ(formatMebibytes(13107200), "12.5");
    // A zero footprint leaves out the footprint key; at 525, 1572864 bytes gives 1.5.
    const auto metadata = peakMemoryMetadata(13107200, 0);
    EXPECT_EQ(metadata, (DiagnosticMetadata{{"peakResidentMB", "12.5"}}));
    EXPECT_EQ(peakMemoryMetadata(1048576, 1572864).at("peakFootprintMB"), "1.5");
    ScanStats merged;
    merged.enumeratedCount = 1234567;
    merged.startedAt = Date{0};
    merged.endedAt = Date{2.9};
    // The duration comes from the stored end (2.9 − 0), not from the time passed in (10), and is
    // truncated to 2. The count keeps no grouping.
    EXPECT_EQ(scanEndMetadata(1500, merged, Date{10}),
              (DiagnosticMetadata{
                  {"duplicates", "1500"}, {"enumeratedCount", "1234567"}, {"errorCount", "0"}, {"durationSeconds", "2"}}));
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(ScanCompletion, DurationIsWholeSecondsNeverNegative) {
    ScanStats merged;
    merged.startedAt = Date{100};
    merged.endedAt = Date{99};
    // An end before the start (99 against 100) gives 0 rather than −1.
    EXPECT_EQ(scanDurationSeconds(merged, Date{500}), 0);
    merged.endedAt.reset();
    // Without an end, the time passed in is used: 161.99 − 100 is truncated to 61.
    EXPECT_EQ(scanDurationSeconds(merged, Date{161.99}), 61);
    const auto sample = makeCalibrationSample(merged, ETASourceScope::mixed, ScanOptions{}, Date{161.5});
    EXPECT_EQ(sample.capturedAt, Date{161.5});
    // The calibration sample keeps the unrounded span, 161.5 − 100 = 61.5.
    EXPECT_DOUBLE_EQ(sample.durationSeconds, 61.5);
    EXPECT_EQ(sample.sourceScope, ETASourceScope::mixed);
}

TEST(ScanCompletion, StartAndPhaseOneEntries) {
    ScanOptions options;
    options.scanMode = ScanMode::paranoid;
    options.scanSubfoldersRecursively = false;
    options.cloudFilesHandling = CloudFilesHandling::autoDownload;
    EXPECT_EQ(scanStartedMetadata(2, options), (DiagnosticMetadata{{"sourceCount", "2"},
                                                                   {"mode", "paranoid"},
                                                                   {"recursive", "false"},
                                                                   {"preventSleep", "true"},
                                                                   {"cloudFiles", "autoDownload"}}));
    EnumerationResult result;
    result.stats.enumeratedCount = 10000;
    result.candidateCount = 12;
    result.stats.errors.push_back(ScanError{});
    // Storage reads "memory" without a spool URL and "disk" with one; storedErrors counts the
    // stats' errors.
    EXPECT_EQ(phaseOneMetadata(result), (DiagnosticMetadata{{"enumeratedCount", "10000"},
                                                            {"candidateRecordsRetained", "12"},
                                                            {"candidateStorage", "memory"},
                                                            {"storedErrors", "1"}}));
    result.candidateSpoolURL = FileURL("/tmp/spool");
    EXPECT_EQ(phaseOneMetadata(result).at("candidateStorage"), "disk");
}

}  // namespace
}  // namespace dorvane
