/*
 * Finds included scan sources whose folders coincide or nest. overlapInputs takes each state's
 * current URL path, falling back to the last resolved path, and drops sources with neither.
 * resolveOverlapCandidates normalizes those paths and picks a display name,
 * detectSourceOverlapIssues compares every pair once and records a parent and a child, and
 * nestedChildSourceIDs reduces the issues to the distinct child IDs.
 */
#include "SourceOverlap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "FileURL.h"
#include "SourceAuthorization.h"

namespace dorvane {

namespace {

// "path/" for the test "lies inside"; the root is its own prefix.
std::string containerPrefix(const std::string& path) {
    // Example: outer "/a" gives "/a/", so "/ab" is not inside it while "/a/b" is; the root stays
    // "/" rather than becoming "//".
    return path == "/" ? path : path + '/';
}

bool liesInside(const std::string& inner, const std::string& outer) {
    const std::string prefix = containerPrefix(outer);
    // The strict size test keeps a path from lying inside its own prefix; equal paths are handled
    // separately by the caller.
    return inner.size() > prefix.size() && inner.compare(0, prefix.size(), prefix) == 0;
}

SourceOverlapIssue makeIssue(const OverlapCandidate& parent, const OverlapCandidate& child, bool equal) {
    SourceOverlapIssue issue;
    issue.id = QString::fromStdString(parent.sourceID.toString()) + QLatin1Char('-') +
               QString::fromStdString(child.sourceID.toString()) +
               (equal ? QStringLiteral("-equal") : QStringLiteral("-nested"));
    issue.parentSourceID = parent.sourceID;
    issue.parentName = parent.name;
    issue.parentPath = parent.path;
    issue.childSourceID = child.sourceID;
    issue.childName = child.name;
    issue.childPath = child.path;
    return issue;
}

}  // namespace

std::vector<OverlapSourceInput> overlapInputs(const std::vector<SourceAuthorizationState>& states) {
    std::vector<OverlapSourceInput> inputs;
    for (const auto& state : states) {
        std::string raw;
        if (state.url)
            raw = state.url->path();
        else if (state.source.lastResolvedPath)
            raw = *state.source.lastResolvedPath;
        else
            continue;
        if (raw.empty()) continue;
        inputs.push_back({state.source.id, QString::fromUtf8(state.source.displayName), std::move(raw)});
    }
    return inputs;
}

std::string normalizedSourcePath(const std::string& rawPath) {
    std::string cleaned = standardizedPath(rawPath);
    // A path with an embedded NUL cannot be handed to realpath as a C string, so it is returned
    // only standardized.
    if (cleaned.find('\0') != std::string::npos) return cleaned;
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(cleaned.c_str(), nullptr), &std::free);
    // A path that realpath cannot resolve, for example one that no longer exists, keeps its
    // standardized form and still compares by text.
    if (!real) return cleaned;
    return std::string(real.get());
}

std::vector<OverlapCandidate> resolveOverlapCandidates(const std::vector<OverlapSourceInput>& inputs) {
    std::vector<OverlapCandidate> candidates;
    candidates.reserve(inputs.size());
    for (const auto& input : inputs) {
        OverlapCandidate candidate;
        candidate.sourceID = input.sourceID;
        candidate.path = normalizedSourcePath(input.rawPath);
        candidate.name = input.displayName.trimmed();
        // Name fallback: the trimmed display name, else the last path component, else the whole
        // path.
        if (candidate.name.isEmpty()) candidate.name = displayPath(FileURL(candidate.path).lastPathComponent());
        if (candidate.name.isEmpty()) candidate.name = displayPath(candidate.path);
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

std::vector<SourceOverlapIssue> detectSourceOverlapIssues(const std::vector<OverlapCandidate>& candidates) {
    std::vector<SourceOverlapIssue> issues;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        for (std::size_t j = i + 1; j < candidates.size(); ++j) {
            const auto& a = candidates[i];
            const auto& b = candidates[j];
            // Equal paths keep input order, the earlier candidate as parent; for nesting the outer
            // folder is always the parent whichever came first. Example: candidates "/a/b" then
            // "/a" give one nested issue with "/a" as parent.
            if (a.path == b.path)
                issues.push_back(makeIssue(a, b, true));
            else if (liesInside(b.path, a.path))
                issues.push_back(makeIssue(a, b, false));
            else if (liesInside(a.path, b.path))
                issues.push_back(makeIssue(b, a, false));
        }
    }
    return issues;
}

std::vector<Uuid> nestedChildSourceIDs(const std::vector<SourceOverlapIssue>& issues) {
    std::vector<Uuid> ids;
    // Each child is listed once even when it lies in several parents, in first-seen order; for an
    // equal pair the later source is the one listed.
    for (const auto& issue : issues)
        if (std::find(ids.begin(), ids.end(), issue.childSourceID) == ids.end()) ids.push_back(issue.childSourceID);
    return ids;
}

QString displayPath(const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

}  // namespace dorvane
