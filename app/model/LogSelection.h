#pragma once
// Which diagnostic entries the user sees and which belong to chosen scans.
// Plain C++.
#include <vector>

#include "LogRecords.h"

namespace dorvane {

// Entries of category "export" are never shown or exported.
std::vector<DiagnosticLogEntry> userVisibleDiagnosticLogs(const std::vector<DiagnosticLogEntry>& entries);

// The entries of the given runs: by run id, or (for a run without one) stamped
// from 5 s before its start to 5 s after its end, both ends included. Each
// entry once, oldest first (stable).
std::vector<DiagnosticLogEntry> diagnosticsForRuns(const std::vector<ScanRunLog>& runs,
                                                   const std::vector<DiagnosticLogEntry>& entries);

}  // namespace dorvane
