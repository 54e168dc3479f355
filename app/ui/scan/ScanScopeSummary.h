#pragma once
// The texts of the scope confirmation that need no widget: the settings
// summary and the path shown for each source.
#include <QString>

#include <vector>

#include "ScanOptions.h"
#include "ScanSource.h"

namespace dorvane {

struct SummaryRowText {
    QString label;
    QString value;
    friend bool operator==(const SummaryRowText&, const SummaryRowText&) = default;
};

// Subfolders, Prevent sleep, On wake and Cloud files, in that order.
std::vector<SummaryRowText> scanSettingsSummary(const ScanOptions& options);

// The location's path, else the last resolved path, else "Path unavailable".
QString scopeSourcePath(const SourceAuthorizationState& state);

}  // namespace dorvane
