#pragma once
// The last look before a file goes to the Trash: the file must still be the
// one the scan saw (the same identity, device and inode, with the same size,
// modification time and change time), and, unless its group is deleted
// whole, a kept copy of its group must still be there unchanged. Without the
// second test a kept copy deleted or edited after the scan would send every
// other copy to the Trash.
//
// The change time is what catches a file rewritten in place with bytes of
// the same size and its modification time set back (as sync and restore
// tools do): no one can set it back. It also moves on a change of status
// alone (a new mode, owner or hard link); such a file is refused too, which
// errs on the safe side. Reading a file leaves it as it is.
//
// Both are reached through no link below their root (TrashManager::
// reachItem): a folder swapped for a link after the scan cannot make a kept
// copy stand in for the file to move, or the file to move for its kept copy.
//
// Built on the main thread from the dry run; refusal() then runs on the
// Trash worker (one thread) and touches only the file system.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Date.h"
#include "DuplicateGroup.h"
#include "FileURL.h"
#include "KeepSelection.h"
#include "LongPath.h"

namespace dorvane {

inline constexpr const char* kKeptCopyChangedMessage = "Kept copy is missing or changed since the scan.";
inline constexpr const char* kFileChangedMessage = "File changed since the scan.";

// A file as the scan recorded it.
struct RecordedFile {
    std::string path;
    std::int64_t size = 0;
    Date modDate;
    std::optional<std::uint64_t> device;  // both known, or the identity is not compared
    std::optional<std::uint64_t> inode;
    std::optional<std::int64_t> changeTime;  // changeTimeOf(); not compared when unknown
};

// True while the entry reached as `item` (not followed) is a regular file
// with the recorded identity and change time (each when recorded), size and
// modification time.
bool isUnchangedSinceScan(const RecordedFile& file, const PathAt& item);

class KeptCopyCheck {
public:
    KeptCopyCheck() = default;
    // For every file to trash in the dry run: its record, and the other files
    // of the group its selection was made on (none for a delete-all group,
    // which checks only the file).
    KeptCopyCheck(const DryRun& dryRun, const ManualOverrides& overrides);

    // None when the file, reached as `item`, may move; else the failure
    // text. A path the dry run does not know is refused as changed. Kept
    // copies are reached below `roots` as the Trash manager reaches items.
    std::optional<std::string> refusal(const FileURL& url, const PathAt& item,
                                       const std::vector<FileURL>& roots) const;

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
