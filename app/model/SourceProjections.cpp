/*
 * Derives, from the source list and the state map, the views used for scans, warnings and path
 * lookup. authorizedStatesSorted walks the sources in order and looks each id up in the map.
 * Sources without a state drop out, and the result follows the source list, not the map's key
 * order. The other functions filter or read that list.
 */
#include "SourceProjections.h"

namespace dorvane {

std::vector<SourceAuthorizationState> authorizedStatesSorted(const std::vector<ScanSource>& sources,
                                                             const SourceStateMap& states) {
    std::vector<SourceAuthorizationState> result;
    result.reserve(sources.size());
    for (const auto& source : sources)
        if (const auto it = states.find(source.id); it != states.end()) result.push_back(it->second);
    return result;
}

std::vector<SourceAuthorizationState> readyOrStaleRoots(const std::vector<ScanSource>& sources,
                                                        const SourceStateMap& states) {
    // erase_if removes in place and keeps the order of the states that remain.
    auto result = authorizedStatesSorted(sources, states);
    std::erase_if(result, [](const SourceAuthorizationState& s) {
        return s.status != SourceStatus::ready && s.status != SourceStatus::stale;
    });
    return result;
}

std::vector<SourceAuthorizationState> includedReadyOrStaleRoots(const std::vector<ScanSource>& sources,
                                                                const SourceStateMap& states) {
    auto result = readyOrStaleRoots(sources, states);
    // includeInScans is read from the state's own copy of the source, not from the ScanSource in
    // sources, so the two can differ.
    std::erase_if(result, [](const SourceAuthorizationState& s) { return !s.source.includeInScans; });
    return result;
}

std::vector<std::string> sourceWarnings(const std::vector<ScanSource>& sources, const SourceStateMap& states) {
    std::vector<std::string> lines;
    for (const auto& state : authorizedStatesSorted(sources, states)) {
        const std::string& name = state.source.displayName;
        switch (state.status) {
            // A ready state adds no line; each of the other three statuses adds exactly one.
            case SourceStatus::ready: break;
            case SourceStatus::missing: lines.push_back("Drive or folder '" + name + "' is missing."); break;
            case SourceStatus::needsPermission: lines.push_back("Location '" + name + "' needs permission."); break;
            case SourceStatus::stale: lines.push_back("Bookmark for '" + name + "' is stale."); break;
        }
    }
    return lines;
}

std::map<std::string, std::string> sourcePathByDisplayName(const std::vector<ScanSource>& sources,
                                                           const SourceStateMap& states) {
    std::map<std::string, std::string> paths;
    for (const auto& state : authorizedStatesSorted(sources, states)) {
        // When url is set it is used even if lastResolvedPath is also set; the else branch runs
        // only without a url.
        if (state.url) paths[state.source.displayName] = state.url->path();
        else if (state.source.lastResolvedPath) paths[state.source.displayName] = *state.source.lastResolvedPath;
    }
    return paths;
}

}  // namespace dorvane
