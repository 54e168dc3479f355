#pragma once
// Keeps only duplicate groups that are still valid: two or more files, every
// file carrying the group's full digest. Plain C++.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DuplicateGroup.h"
#include "LogRecords.h"

namespace dorvane {

struct SanitizedGroups {
    std::vector<DuplicateGroup> groups;  // the valid ones, in input order
    std::size_t removedByCount = 0;
    std::size_t removedByHashIntegrity = 0;
    // The diagnostic entry to write (level, category, message, metadata), or
    // none when nothing was removed.
    struct Entry {
        DiagnosticLogLevel level;
        std::string category;
        std::string message;
        std::map<std::string, std::string> metadata;
    };
    std::optional<Entry> entry;
};

// `context` names the caller ("scan-finished", "post-trash-prune"). With
// `allowCountPruning`, groups that merely shrank below two files are an
// ordinary info entry; any hash mismatch (or count removals without it) is an
// integrity error.
SanitizedGroups sanitizedDuplicateGroups(std::vector<DuplicateGroup> groups, const std::string& context,
                                         bool allowCountPruning);

}  // namespace dorvane
