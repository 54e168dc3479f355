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

    // The first 16 characters of the hexadecimal form of fullHash.
    std::string id() const;
    // 0 below two files; else the sum of sizes less the kept file's size (the
    // file with id `keeping`, else the first), never below 0.
    std::int64_t reclaimableBytes(std::optional<Uuid> keeping = std::nullopt) const;

    friend bool operator==(const DuplicateGroup&, const DuplicateGroup&) = default;
};

}  // namespace dorvane
