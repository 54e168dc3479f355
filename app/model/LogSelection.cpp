/*
 * Filters diagnostic entries for display and picks out those that belong to chosen scan runs.
 * Matching first gathers entry ids in a set, then copies the matching entries in input order and
 * sorts them by time.
 */
#include "LogSelection.h"

#include <algorithm>
#include <unordered_set>

namespace dorvane {

std::vector<DiagnosticLogEntry> userVisibleDiagnosticLogs(const std::vector<DiagnosticLogEntry>& entries) {
    std::vector<DiagnosticLogEntry> visible;
    visible.reserve(entries.size());
    for (const auto& entry : entries)
        if (entry.category != "export") visible.push_back(entry);
    return visible;
}

std::vector<DiagnosticLogEntry> diagnosticsForRuns(const std::vector<ScanRunLog>& runs,
                                                   const std::vector<DiagnosticLogEntry>& entries) {
    // A run without an id claims what was written around it.
    constexpr double kRunWindowSlackSeconds = 5;
    // Because ids go into a set, an entry claimed by two runs (one by id, one by an overlapping
    // window) is still returned once.
    std::unordered_set<Uuid> chosen;
    for (const auto& run : runs) {
        for (const auto& entry : entries) {
            // A run with an id takes only entries carrying that id, whatever their time; a run
            // without one, from 100 to 200, takes entries stamped 95 through 205.
            const bool belongs = run.runID ? entry.scanRunID == run.runID
                                           : entry.timestamp >= run.startedAt + (-kRunWindowSlackSeconds) &&
                                                 entry.timestamp <= run.endedAt + kRunWindowSlackSeconds;
            if (belongs) chosen.insert(entry.id);
        }
    }
    std::vector<DiagnosticLogEntry> result;
    for (const auto& entry : entries)
        if (chosen.count(entry.id)) result.push_back(entry);
    // The input order survives the copy, so entries with equal timestamps keep it.
    std::stable_sort(result.begin(), result.end(),
                     [](const DiagnosticLogEntry& a, const DiagnosticLogEntry& b) { return a.timestamp < b.timestamp; });
    return result;
}

}  // namespace dorvane
