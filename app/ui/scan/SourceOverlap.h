#pragma once
// Included sources whose folders are the same or lie one inside the other.
//
// Detection has two halves. Resolving a source's path touches the file system
// (symbolic links), which can block for as long as a dead network mount takes
// to answer, so `resolveOverlapCandidates` runs on a worker. Comparing the
// resolved paths is pure and cheap (`detectSourceOverlapIssues`).
//
// Paths stay bytes end to end and are compared by bytes: two names that differ
// only in Unicode normalisation are two different folders on Linux.
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "ScanSource.h"
#include "Uuid.h"

namespace dorvane {

// One overlapping pair. `id` is the parent's id, "-", the child's id, then
// "-equal" or "-nested".
struct SourceOverlapIssue {
    QString id;
    Uuid parentSourceID;
    QString parentName;
    std::string parentPath;
    Uuid childSourceID;
    QString childName;
    std::string childPath;

    bool isEqual() const { return parentPath == childPath; }
    friend bool operator==(const SourceOverlapIssue&, const SourceOverlapIssue&) = default;
};

// What the worker needs of one included source, taken on the main thread.
struct OverlapSourceInput {
    Uuid sourceID;
    QString displayName;
    std::string rawPath;  // the resolved location's path, else the last resolved one
};

// One resolved source, in the order of the included sources.
struct OverlapCandidate {
    Uuid sourceID;
    QString name;
    std::string path;  // normalised: no ".", "..", repeated or trailing separators, links resolved
};

// The inputs of the states in order; a state with neither a location nor a
// remembered path, or with an empty one, is left out.
std::vector<OverlapSourceInput> overlapInputs(const std::vector<SourceAuthorizationState>& states);

// The path standardised (no ".", "..", repeated or trailing separators) with
// its symbolic links resolved; the standardised form when it cannot be
// resolved. Touches the file system: never on the main thread.
std::string normalizedSourcePath(const std::string& rawPath);
// Resolves every input (file system work: worker only). Names: the display
// name trimmed, else the path's last component, else the path itself.
std::vector<OverlapCandidate> resolveOverlapCandidates(const std::vector<OverlapSourceInput>& inputs);

// Every pair, earlier before later: equal paths (parent the earlier source),
// else one path inside the other (parent the outer one). A source at "/"
// contains every other source. Issues in the order found, nothing merged.
std::vector<SourceOverlapIssue> detectSourceOverlapIssues(const std::vector<OverlapCandidate>& candidates);

// The distinct child sources of the issues, in first-seen order.
std::vector<Uuid> nestedChildSourceIDs(const std::vector<SourceOverlapIssue>& issues);

// Text for a path shown to the user; invalid UTF-8 is replaced.
QString displayPath(const std::string& path);

}  // namespace dorvane
