#pragma once
// Records and groups made in memory for the table tests: a file is named by
// its path; its modification time decides what the default keep rule
// (newest modified) keeps.
#include <string>
#include <vector>

#include "DuplicateGroup.h"
#include "FileRecord.h"
#include "Uuid.h"

namespace dorvane::test {

inline Uuid fixedUuid(std::uint8_t n) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = n;
    bytes[6] = 0x40;
    return Uuid(bytes);
}

inline const Uuid kSourceA = fixedUuid(0xA1);
inline const Uuid kSourceB = fixedUuid(0xB1);

// A file of `size` bytes modified `age` seconds before a fixed moment.
inline FileRecord fileAt(const std::string& path, const Uuid& source = kSourceA, double age = 100,
                         std::int64_t size = 10) {
    FileRecord record;
    record.url = FileURL(path);
    record.sourceID = source;
    record.relativePath = path.substr(path.find_last_of('/') + 1);
    record.size = size;
    record.modDate = Date{700'000'000.0 - age};
    return record;
}

// A group whose digest is `tag` repeated; every file carries it.
inline DuplicateGroup groupOf(std::uint8_t tag, std::vector<FileRecord> files) {
    const Bytes digest(32, tag);
    for (auto& file : files) file.fullHash = digest;
    return DuplicateGroup{digest, std::move(files)};
}

}  // namespace dorvane::test
