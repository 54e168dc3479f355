/*
 * Builds a group's short id from its digest and split number, and sums the space freed by removing
 * every file but the kept one.
 */
#include "DuplicateGroup.h"

namespace dorvane {

std::string DuplicateGroup::id() const {
    std::string text = hexString(fullHash).substr(0, 16);
    if (splitNumber > 1) {
        text.push_back('-');
        text += std::to_string(splitNumber);
    }
    return text;
}

std::int64_t DuplicateGroup::reclaimableBytes(std::optional<Uuid> keeping) const {
    if (files.size() < 2) return 0;
    // The first file stays kept when `keeping` is absent or matches no file's id.
    const FileRecord* kept = &files.front();
    if (keeping) {
        for (const auto& file : files) {
            if (file.id == *keeping) {
                kept = &file;
                break;
            }
        }
    }
    std::int64_t sum = 0;
    for (const auto& file : files)
        if (&file != kept && freesSpaceWhenRemoved(file)) sum += file.size;
    return sum < 0 ? 0 : sum;
}

}  // namespace dorvane
