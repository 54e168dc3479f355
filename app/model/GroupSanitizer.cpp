/*
 * Filters duplicate groups in one pass and counts each rejection by its cause. It then picks the
 * diagnostic entry, if any, that describes the removals.
 */
#include "GroupSanitizer.h"

namespace dorvane {

namespace {

bool carriesGroupDigest(const DuplicateGroup& group) {
    for (const auto& file : group.files)
        if (!file.fullHash || *file.fullHash != group.fullHash) return false;
    return true;
}

}  // namespace

SanitizedGroups sanitizedDuplicateGroups(std::vector<DuplicateGroup> groups, const std::string& context,
                                         bool allowCountPruning) {
    SanitizedGroups out;
    const std::size_t inputCount = groups.size();
    out.groups.reserve(groups.size());
    for (auto& group : groups) {
        // The count test comes first, so a group of one mismatched file counts under
        // removedByCount, not hash integrity.
        if (group.files.size() < 2) ++out.removedByCount;
        else if (!carriesGroupDigest(group)) ++out.removedByHashIntegrity;
        else out.groups.push_back(std::move(group));
    }
    if (out.removedByCount == 0 && out.removedByHashIntegrity == 0) return out;
    // Example: three groups shrunk to one file and no mismatch give the info entry. One mismatch,
    // or count pruning not allowed, gives the error entry with every count.
    if (out.removedByHashIntegrity == 0 && allowCountPruning) {
        out.entry = SanitizedGroups::Entry{DiagnosticLogLevel::info, "scan", "Pruned resolved duplicate groups.",
                                           {{"context", context}, {"prunedByCount", std::to_string(out.removedByCount)}}};
        return out;
    }
    out.entry = SanitizedGroups::Entry{
        DiagnosticLogLevel::error,
        "integrity",
        "Removed invalid duplicate groups.",
        {{"context", context},
         {"inputGroups", std::to_string(inputCount)},
         {"removedTotal", std::to_string(out.removedByCount + out.removedByHashIntegrity)},
         {"removedByCount", std::to_string(out.removedByCount)},
         {"removedByHashIntegrity", std::to_string(out.removedByHashIntegrity)}}};
    return out;
}

}  // namespace dorvane
