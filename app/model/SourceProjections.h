#pragma once
// Read-only views of the source list, computed afresh from the sources (in
// their order) and the states (by id). Plain C++.
#include <map>
#include <string>
#include <vector>

#include "ScanSource.h"

namespace dorvane {

using SourceStateMap = std::map<Uuid, SourceAuthorizationState>;

// The state of each source that has one, in the sources' order.
std::vector<SourceAuthorizationState> authorizedStatesSorted(const std::vector<ScanSource>& sources,
                                                             const SourceStateMap& states);
// Of those, the ready or stale ones (the roots that can be opened).
std::vector<SourceAuthorizationState> readyOrStaleRoots(const std::vector<ScanSource>& sources,
                                                        const SourceStateMap& states);
// Of those, the ones whose own copy of the source is included in scans.
std::vector<SourceAuthorizationState> includedReadyOrStaleRoots(const std::vector<ScanSource>& sources,
                                                                const SourceStateMap& states);
// One line per state that is not ready, in the sources' order.
std::vector<std::string> sourceWarnings(const std::vector<ScanSource>& sources, const SourceStateMap& states);
// Display name -> the resolved path, else the last resolved path; sources
// with neither are skipped; a later source with the same name wins.
std::map<std::string, std::string> sourcePathByDisplayName(const std::vector<ScanSource>& sources,
                                                           const SourceStateMap& states);

}  // namespace dorvane
