#pragma once
// Small builders for groups in the results tests: a file is a path, a size
// and a source; a group's hash is derived from a seed so ids differ.
#include <initializer_list>
#include <string>
#include <vector>

#include "DuplicateGroup.h"

namespace dorvane::testing {

inline FileRecord file(std::string path, std::int64_t size, const Uuid& source) {
    FileRecord record;
    record.url = FileURL(std::move(path));
    record.size = size;
    record.sourceID = source;
    return record;
}

// Every group gets a hash of its own, so ids never repeat in a test.
inline DuplicateGroup group(std::vector<FileRecord> files) {
    static std::uint32_t counter = 0;
    ++counter;
    DuplicateGroup g;
    g.fullHash.assign(32, 0xab);
    for (int i = 0; i < 4; ++i) g.fullHash[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(counter >> (8 * i));
    g.files = std::move(files);
    return g;
}

// Two files in one source, of `size` bytes each, below `folder`.
inline DuplicateGroup pair(const std::string& folder, std::int64_t size, const Uuid& source) {
    return group({file(folder + "/a.bin", size, source), file(folder + "/b.bin", size, source)});
}

}  // namespace dorvane::testing
