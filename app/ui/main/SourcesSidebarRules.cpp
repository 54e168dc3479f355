/*
 * Computes the sidebar's texts from model state alone: the Re-authorize button's title and target,
 * a row's subtitle, the full path text and the include menu item's title. No widgets are touched,
 * so each result depends only on its arguments.
 */
#include "SourcesSidebarRules.h"

#include <algorithm>

#include "FormatFileSize.h"

namespace dorvane {

ReauthorizeButton bottomReauthorizeButton(const std::vector<SourceAuthorizationState>& states,
                                          const std::optional<Uuid>& selectedSourceID) {
    // A selected source that is not ready wins, and the title names it.
    if (selectedSourceID) {
        const auto selected = std::find_if(states.begin(), states.end(), [&](const SourceAuthorizationState& state) {
            return state.source.id == *selectedSourceID;
        });
        if (selected != states.end() && selected->status != SourceStatus::ready)
            return {QStringLiteral("Re-authorize ") + displayText(selected->source.displayName), selected->source.id};
    }
    std::vector<const SourceAuthorizationState*> nonReady;
    // Otherwise the non-ready sources are collected in list order and the first one becomes the
    // target.
    for (const auto& state : states)
        if (state.status != SourceStatus::ready) nonReady.push_back(&state);
    // With no source to re-authorize the target is empty, which disables the button.
    if (nonReady.empty()) return {QStringLiteral("Re-authorize"), std::nullopt};
    if (nonReady.size() == 1) return {QStringLiteral("Re-authorize 1 source"), nonReady.front()->source.id};
    // Three non-ready sources give "Re-authorize 3 sources", aimed at the first of them.
    return {QStringLiteral("Re-authorize %1 sources").arg(QString::number(nonReady.size())), nonReady.front()->source.id};
}

QString sourceSubtitle(const SourceAuthorizationState& state, const std::map<Uuid, SourceSize>& sizes) {
    const QString status = displayText(state.statusMessage);
    const auto found = sizes.find(state.source.id);
    // Without a measured size the subtitle is just the status message.
    if (found == sizes.end()) return status;
    const SourceSize& size = found->second;
    const QString separator = QStringLiteral(" \u00B7 ");
    // A volume shows used over total, e.g. status · 380 used / 500 total as formatted by
    // formatFileSize; a folder, or a total of 0, shows the total alone.
    if (size.used && size.total > 0)
        return status + separator + formatFileSize(*size.used) + QStringLiteral(" / ") + formatFileSize(size.total);
    return status + separator + formatFileSize(size.total);
}

QString fullPathText(const SourceAuthorizationState& state) {
    // Prefers the resolved URL's path, then the last resolved path, then a fixed text.
    if (state.url) return displayText(state.url->path());
    if (state.source.lastResolvedPath) return displayText(*state.source.lastResolvedPath);
    return QStringLiteral("Path unavailable");
}

QString includeToggleTitle(bool includedInScans) {
    // The title names what the item will do, the opposite of the current inclusion.
    return includedInScans ? QStringLiteral("Exclude from Scans") : QStringLiteral("Include in Scans");
}


}  // namespace dorvane
