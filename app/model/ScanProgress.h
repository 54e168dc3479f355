#pragma once
// What one progress report of a scan turns into on screen, and how the
// statistics of the walk and the pipeline are joined. Plain functions: the
// model applies their results on the main thread.
#include <cstdint>
#include <optional>
#include <string>

#include "Date.h"
#include "FileEnumerator.h"
#include "PipelineProgress.h"
#include "ScanStats.h"

namespace dorvane {

// "Pass 1/2 • Scanning Documents (2/3) • 1500 files checked". Numbers in
// plain decimal whatever the locale.
std::string enumerationStatusText(const EnumerationProgress& progress);

// The bar during the walk: pass two maps its fraction onto 0.5 to 0.99;
// pass one has no total, so the bar is indeterminate (none).
std::optional<double> enumerationProgressFraction(const EnumerationProgress& progress);

// The published values of one pipeline report.
struct PublishedPipelineProgress {
    PipelineProgress::Phase phase = PipelineProgress::Phase::idle;
    ScanStats stats;  // the report's statistics carrying the walk's file count
    std::int64_t filesScannedLive = 0;
    std::optional<double> fraction;  // none while indeterminate
};
PublishedPipelineProgress applyPipelineProgress(const PipelineProgress& progress, std::int64_t enumeratedCount);

// The pipeline's statistics with the walk's count, skips (added) and errors
// (first), the walk's start, and `now` as the end when the pipeline left it
// open.
ScanStats mergeStats(const ScanStats& enumeration, const ScanStats& pipeline, Date now = Date::now());

}  // namespace dorvane
