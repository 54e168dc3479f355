#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Bytes.h"
#include "FileRecord.h"

namespace dorvane {

// Files whose contents were found byte-identical.
struct DuplicateGroup {
    Bytes fullHash;
    std::vector<FileRecord> files;
    // 1 for the only (or first) group of its digest; 2, 3 ... for the later
    // groups of a digest group that byte confirmation split (files changed
    // after hashing), in confirmation order.
    int splitNumber = 1;

    // The first 16 characters of the hexadecimal form of fullHash, followed
    // by "-" and the split number from the second group of a split on
    // ("0123456789abcdef-2"). Unique among the groups of one run, and the
    // same for the same files in the same order.
    std::string id() const;
    // 0 below two files; else the sum of the sizes of the files other than
    // the kept one (the file with id `keeping`, else the first) whose removal
    // frees space (freesSpaceWhenRemoved).
    std::int64_t reclaimableBytes(std::optional<Uuid> keeping = std::nullopt) const;

    friend bool operator==(const DuplicateGroup&, const DuplicateGroup&) = default;
};

}  // namespace dorvane
