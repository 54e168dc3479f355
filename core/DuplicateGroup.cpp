#include "DuplicateGroup.h"

namespace dorvane {

std::string DuplicateGroup::id() const { return hexString(fullHash).substr(0, 16); }

std::int64_t DuplicateGroup::reclaimableBytes(std::optional<Uuid> keeping) const {
    if (files.size() < 2) return 0;
    std::int64_t sum = 0;
    for (const auto& file : files) sum += file.size;
    const FileRecord* kept = &files.front();
    if (keeping) {
        for (const auto& file : files) {
            if (file.id == *keeping) {
                kept = &file;
                break;
            }
        }
    }
    const std::int64_t result = sum - kept->size;
    return result < 0 ? 0 : result;
}

}  // namespace dorvane
