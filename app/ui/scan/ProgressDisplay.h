#pragma once
// What the progress card shows, as pure functions of the model's published
// progress state: title, stage line, bar, tiles and the time to go. The clock
// is an argument so that the time to go can be tested.
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "Date.h"
#include "DuplicateGroup.h"
#include "PipelineProgress.h"
#include "ScanStats.h"

namespace dorvane {

// A copy of the model state the card reads.
struct ProgressState {
    bool isScanning = false;
    bool isStoppingScan = false;
    bool isScanPaused = false;
    PipelineProgress::Phase phase = PipelineProgress::Phase::idle;
    std::optional<double> fraction;  // absent while indeterminate
    qint64 filesScannedLive = 0;
    std::optional<QString> enumerationStatusText;
    ScanStats stats;

    bool isFinished() const { return phase == PipelineProgress::Phase::finished; }
};

// "Result overview" when finished, else "Progress".
QString progressCardTitle(const ProgressState& state);
// The stage line (not shown when finished). The bar and percentage measure
// the running phase alone, so a paused scan's line names the phase too
// ("Scan paused • Phase 1 of 4: …"), and 100 % reads as that phase done.
QString stageText(const ProgressState& state);
// Scanning in the first phase with nothing counted or a fraction of at most
// 0.0001 (or none): the bar is indeterminate.
bool shouldUseIndeterminatePhase1Progress(const ProgressState& state);

struct ProgressBarState {
    bool indeterminate = false;
    double value = 0;     // 0 to 1 when determinate
    QString percentText;  // "n%", empty when indeterminate
    friend bool operator==(const ProgressBarState&, const ProgressBarState&) = default;
};
ProgressBarState progressBarState(const ProgressState& state);

// The final figures of a finished scan.
struct FinalCounts {
    qint64 duplicates = 0;        // files beyond the first of each group
    qint64 groups = 0;
    qint64 reclaimableBytes = 0;  // the first file of each group kept
};
FinalCounts finalCounts(const std::vector<DuplicateGroup>& groups);

// The tile texts. Counts are plain decimal numbers; "—" where nothing is known
// yet. Four tiles when finished (no Candidates, no ETA), else six.
struct TileValues {
    bool finished = false;
    QString filesScanned;
    QString candidates;
    QString duplicates;
    QString groups;
    QString reclaimable;
    QString eta;
    friend bool operator==(const TileValues&, const TileValues&) = default;
};
using ByteFormatter = std::function<QString(qint64)>;
// `groups` is read only when finished; `formatBytes` writes the reclaimable size.
TileValues tileValues(const ProgressState& state, const std::vector<DuplicateGroup>& groups, Date now,
                      const ByteFormatter& formatBytes);

// The time to go: "Scan complete", "—" before any byte was hashed, "Best
// effort" without a usable fraction, else the remaining time.
QString etaText(const ProgressState& state, Date now);
// "<1'" below a minute, "m'" up to 59 minutes, "h" or "h m'" above.
QString remainingTimeLabel(double seconds);

}  // namespace dorvane
