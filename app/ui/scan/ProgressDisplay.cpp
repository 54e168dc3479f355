/*
 * Turns a ProgressState into the strings and bar values the progress card shows, with no widget
 * code involved. stageText, progressBarState, tileValues and etaText each read only the state
 * passed in. tileValues also calls etaText and, once finished, finalCounts over the duplicate
 * groups. etaText extrapolates the remaining time from the elapsed time and the phase fraction,
 * and remainingTimeLabel formats it in minutes or hours.
 */
#include "ProgressDisplay.h"

#include <algorithm>
#include <cmath>

namespace dorvane {

namespace {

using Phase = PipelineProgress::Phase;

const QString kEmDash = QStringLiteral("\u2014");
const QString kBullet = QStringLiteral(" \u2022 ");

// The running phase's line; the walk's detail only when `withDetail`.
QString phaseText(const ProgressState& state, bool withDetail) {
    switch (state.phase) {
    case Phase::idle: return QStringLiteral("Not started");
    case Phase::sizeBucketing: {
        const QString base = QStringLiteral("Phase 1 of 4: Scanning selected sources");
        // The walk's status is appended only while scanning and only when the state carries one.
        if (withDetail && state.isScanning && state.enumerationStatusText)
            return base + kBullet + *state.enumerationStatusText;
        return base;
    }
    case Phase::partialHashing: return QStringLiteral("Phase 2 of 4: Building candidate matches");
    case Phase::fullHashing: return QStringLiteral("Phase 3 of 4: Verifying candidate matches");
    case Phase::byteComparing: return QStringLiteral("Phase 4 of 4: Confirming duplicates");
    // A finished scan has no stage line; the card hides that line then.
    case Phase::finished: return {};
    }
    // Reached only for a phase value outside the listed cases.
    return {};
}

}  // namespace

QString progressCardTitle(const ProgressState& state) {
    return state.isFinished() ? QStringLiteral("Result overview") : QStringLiteral("Progress");
}

QString stageText(const ProgressState& state) {
    // Cancelling takes precedence over paused and over the phase.
    if (state.isStoppingScan) return QStringLiteral("Cancelling scan...");
    if (state.isScanPaused) {
        // The bar stays on the phase's own progress, so the line keeps
        // naming the phase it measures.
        const bool running = state.phase != Phase::idle && state.phase != Phase::finished;
        const QString paused = QStringLiteral("Scan paused");
        return running ? paused + kBullet + phaseText(state, false) : paused;
    }
    return phaseText(state, true);
}

bool shouldUseIndeterminatePhase1Progress(const ProgressState& state) {
    // Indeterminate only while scanning in phase one, when no file is counted yet or the fraction
    // is missing or at most 0.0001.
    if (!state.isScanning || state.phase != Phase::sizeBucketing) return false;
    return state.filesScannedLive == 0 || !state.fraction || *state.fraction <= 0.0001;
}

ProgressBarState progressBarState(const ProgressState& state) {
    if (state.isScanning) {
        // A missing fraction in a later phase is also shown as indeterminate, with no percentage
        // text.
        if (shouldUseIndeterminatePhase1Progress(state) || !state.fraction) return {true, 0, {}};
        const double fraction = std::clamp(*state.fraction, 0.0, 1.0);
        // Truncated, not rounded: 0.999 shows "99%", and only a full 1.0 shows "100%".
        const auto percent = static_cast<qint64>(std::trunc(fraction * 100));
        return {false, fraction, QString::number(percent) + QLatin1Char('%')};
    }
    // When not scanning, a finished state reads full and any other state reads empty.
    if (state.isFinished()) return {false, 1, QStringLiteral("100%")};
    return {false, 0, QStringLiteral("0%")};
}

FinalCounts finalCounts(const std::vector<DuplicateGroup>& groups) {
    FinalCounts counts;
    counts.groups = static_cast<qint64>(groups.size());
    for (const auto& group : groups) {
        // A group of n files adds n−1 duplicates, so 3 files add 2. An empty group adds none but
        // still counts as a group.
        if (!group.files.empty()) counts.duplicates += static_cast<qint64>(group.files.size()) - 1;
        counts.reclaimableBytes += group.reclaimableBytes();
    }
    return counts;
}

TileValues tileValues(const ProgressState& state, const std::vector<DuplicateGroup>& groups, Date now,
                      const ByteFormatter& formatBytes) {
    TileValues tiles;
    tiles.finished = state.isFinished();
    if (tiles.finished) {
        const FinalCounts counts = finalCounts(groups);
        // Finished scans show the final enumerated count and leave Candidates empty, since that
        // tile is hidden.
        tiles.filesScanned = QString::number(state.stats.enumeratedCount);
        tiles.duplicates = QString::number(counts.duplicates);
        tiles.groups = QString::number(counts.groups);
        tiles.reclaimable = formatBytes(counts.reclaimableBytes);
        tiles.eta = etaText(state, now);
        return tiles;
    }
    tiles.filesScanned =
        QString::number(state.isScanning ? state.filesScannedLive : state.stats.enumeratedCount);
    tiles.candidates = QString::number(state.stats.candidateCount);
    tiles.duplicates = kEmDash;
    tiles.groups = kEmDash;
    tiles.reclaimable = kEmDash;
    tiles.eta = etaText(state, now);
    return tiles;
}

QString etaText(const ProgressState& state, Date now) {
    if (state.isFinished()) return QStringLiteral("Scan complete");
    // The negated comparison also sends a NaN throughput to the dash.
    if (!(state.stats.throughputMBps(now) > 0)) return kEmDash;
    // The fraction is only extrapolated between 2 % and 99.5 %, exclusive; outside that range, or
    // without a fraction, the label reads "Best effort".
    if (!state.fraction || !(*state.fraction > 0.02 && *state.fraction < 0.995))
        return QStringLiteral("Best effort");
    const double p = *state.fraction;
    const Date end = state.stats.endedAt.value_or(now);
    // Elapsed time t, at least 0.1, is treated as seconds, and remaining = t/p − t. With 120 s
    // elapsed at p = 0.25 this gives 480 − 120 = 360 s, which is shown as "6'".
    const double t = std::max(end - state.stats.startedAt, 0.1);
    const double remaining = std::max(t / p - t, 0.0);
    // One second or less shows "<1'"; anything under 60 s also becomes "<1'" inside
    // remainingTimeLabel.
    if (remaining > 1) return remainingTimeLabel(remaining);
    return QStringLiteral("<1'");
}

QString remainingTimeLabel(double seconds) {
    // The negated comparison also turns NaN into "<1'".
    if (!(seconds >= 60)) return QStringLiteral("<1'");
    // Beyond any real scan; keeps the integer conversion defined.
    constexpr double kLongest = 1e12;
    // Rounds to the nearest minute: 89 s gives 1.48, so "1'". 3570 s gives 59.5, rounded to 60, so
    // "1h".
    const auto minutes = static_cast<qint64>(std::round(std::min(seconds, kLongest) / 60));
    if (minutes <= 59) return QString::number(minutes) + QLatin1Char('\'');
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    // 150 minutes gives 2 hours with 30 left over: "2h 30'". Whole hours drop the minutes.
    if (rest == 0) return QString::number(hours) + QLatin1Char('h');
    return QString::number(hours) + QStringLiteral("h ") + QString::number(rest) + QLatin1Char('\'');
}

}  // namespace dorvane
