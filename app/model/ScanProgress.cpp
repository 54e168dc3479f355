/*
 * Turns walk and pipeline progress reports into the status text, bar fraction and statistics the
 * model publishes, and joins the walk's and the pipeline's statistics into one record at the end.
 * Each function builds its result from its arguments alone; only mergeStats reads the clock, and
 * only through its defaulted `now`.
 */
#include "ScanProgress.h"

#include <algorithm>

#include "EnumText.h"
#include "PipelineProgressThrottler.h"

namespace dorvane {

std::string enumerationStatusText(const EnumerationProgress& progress) {
    std::string text = progress.pass == EnumerationProgress::Pass::first ? "Pass 1/2" : "Pass 2/2";
    text += " \u2022 Scanning ";
    text += progress.currentRootName;
    text += " (" + std::to_string(progress.currentRootIndex) + "/" + std::to_string(progress.totalRoots) + ")";
    text += " \u2022 " + std::to_string(progress.enumeratedCount) + " files checked";
    return text;
}

std::optional<double> enumerationProgressFraction(const EnumerationProgress& progress) {
    // Pass one, or a pass-two report without a fraction, gives none, so the bar stays
    // indeterminate.
    if (progress.pass != EnumerationProgress::Pass::second || !progress.passFraction) return std::nullopt;
    // Maps pass two onto the upper half and keeps it short of done: 0.3 gives 0.65, 1.0 gives
    // 0.99, and a negative fraction clamps to 0.5.
    return std::min(std::max(0.5 + 0.5 * *progress.passFraction, 0.5), 0.99);
}

PublishedPipelineProgress applyPipelineProgress(const PipelineProgress& progress, std::int64_t enumeratedCount) {
    PublishedPipelineProgress published;
    published.phase = progress.phase;
    published.stats = progress.stats;
    // The walk's count replaces whatever count the pipeline's own statistics carry.
    published.stats.enumeratedCount = enumeratedCount;
    published.filesScannedLive = enumeratedCount;
    switch (progress.phase) {
    case PipelineProgress::Phase::partialHashing:
    case PipelineProgress::Phase::fullHashing:
    case PipelineProgress::Phase::byteComparing:
        published.fraction = pipelineFraction(progress);
        break;
    case PipelineProgress::Phase::finished:
        published.fraction = 1.0;
        break;
    case PipelineProgress::Phase::idle:
    case PipelineProgress::Phase::sizeBucketing:
        // These phases leave the fraction empty, so the bar is indeterminate.
        break;
    }
    return published;
}

ScanStats mergeStats(const ScanStats& enumeration, const ScanStats& pipeline, Date now) {
    ScanStats merged = pipeline;
    merged.enumeratedCount = enumeration.enumeratedCount;
    // Visits every SkipReason by index across its name table, adding the walk's count onto the
    // pipeline's for each reason the walk recorded.
    for (std::size_t i = 0; i < EnumText<SkipReason>::names.size(); ++i) {
        const auto reason = static_cast<SkipReason>(i);
        if (enumeration.skippedByReason.contains(reason)) merged.skippedByReason.add(reason, enumeration.skippedByReason[reason]);
    }
    ErrorList errors;
    for (const ScanError& error : enumeration.errors) errors.push_back(error);
    for (const ScanError& error : pipeline.errors) errors.push_back(error);
    merged.errors = std::move(errors);
    merged.startedAt = enumeration.startedAt;
    merged.endedAt = pipeline.endedAt.value_or(now);
    return merged;
}

}  // namespace dorvane
