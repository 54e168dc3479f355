#pragma once
// The last look before a file goes to the Trash: the file must still be the
// one the scan saw (same size and modification time), and, unless its group
// is deleted whole, a kept copy of its group must still be there unchanged.
// Without the second test a kept copy deleted or edited after the scan would
// send every other copy to the Trash.
//
// Built on the main thread from the dry run; refusal() then runs on the
// Trash worker (one thread) and touches only the file system.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Date.h"
#include "DuplicateGroup.h"
#include "FileURL.h"
#include "KeepSelection.h"

namespace dorvane {

inline constexpr const char* kKeptCopyChangedMessage = "Kept copy is missing or changed since the scan.";
inline constexpr const char* kFileChangedMessage = "File changed since the scan.";

// A file as the scan recorded it.
struct RecordedFile {
    std::string path;
    std::int64_t size = 0;
    Date modDate;
};

// True while the item at the path (not followed) has the recorded size and
// modification time.
bool isUnchangedSinceScan(const RecordedFile& file);

class KeptCopyCheck {
public:
    KeptCopyCheck() = default;
    // For every file to trash in the dry run: its record, and its group's
    // kept files (none for a delete-all group, which checks only the file).
    KeptCopyCheck(const std::vector<DuplicateGroup>& groups, const DryRun& dryRun, const ManualOverrides& overrides);

    // None when the file may move; else the failure text. A path the dry run
    // does not know is refused as changed.
    std::optional<std::string> refusal(const FileURL& url) const;

private:
    struct Group {
        bool deleteAll = false;
        std::vector<RecordedFile> kept;
    };
    struct Entry {
        RecordedFile file;
        std::size_t group = 0;
    };
    std::vector<Group> groups_;
    std::unordered_map<std::string, Entry> byPath_;
};

}  // namespace dorvane
