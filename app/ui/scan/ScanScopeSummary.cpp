/*
 * Turns scan options and a source's authorization state into plain strings for the scope
 * confirmation, so these texts can be built and compared without any widget.
 */
#include "ScanScopeSummary.h"

#include "ScanTabRules.h"
#include "SourceOverlap.h"

namespace dorvane {

std::vector<SummaryRowText> scanSettingsSummary(const ScanOptions& options) {
    return {
        {QStringLiteral("Subfolders"),
         options.scanSubfoldersRecursively ? QStringLiteral("Recursive") : QStringLiteral("Top level only")},
        {QStringLiteral("Prevent sleep"),
         options.preventSystemSleepWhileScanning ? QStringLiteral("On") : QStringLiteral("Off")},
        {QStringLiteral("On wake"), displayName(options.wakeResumeBehavior)},
        {QStringLiteral("Cloud files"), displayName(options.cloudFilesHandling)},
    };
}

// The live URL's path is preferred over the stored last resolved path. With neither available, the
// placeholder text is returned rather than an empty string.
QString scopeSourcePath(const SourceAuthorizationState& state) {
    if (state.url) return displayPath(state.url->path());
    if (state.source.lastResolvedPath) return displayPath(*state.source.lastResolvedPath);
    return QStringLiteral("Path unavailable");
}

}  // namespace dorvane
