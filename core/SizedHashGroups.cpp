#include "SizedHashGroups.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace dorvane {

static std::size_t slotHash(const SizedHashKey& key) {
    // Digest bytes are uniformly distributed already; the size is mixed in so
    // that equal digests of different sizes spread too.
    std::uint64_t bits;
    std::memcpy(&bits, key.hash.data(), sizeof bits);
    return static_cast<std::size_t>(bits ^ (static_cast<std::uint64_t>(key.size) * 0x9E3779B97F4A7C15ull));
}

SizedHashGroups::SizedHashGroups(std::span<const std::int64_t> sizes,
                                 std::span<const std::optional<Sha256Digest>> digests) {
    const std::size_t n = digests.size();
    constexpr std::uint32_t kNoGroup = UINT32_MAX;
    // Open addressing, at most half full. A slot holds group + 1 (0 when
    // free); a group's key is that of its first member.
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(64, 2 * n));
    std::vector<std::uint32_t> slots(capacity, 0);
    std::vector<std::uint32_t> groupOf(n, kNoGroup);
    std::vector<std::size_t> firstOf;
    std::vector<std::uint32_t> counts;
    for (std::size_t i = 0; i < n; ++i) {
        if (!digests[i]) continue;
        const SizedHashKey key{sizes[i], *digests[i]};
        auto keyOf = [&](std::uint32_t group) { return SizedHashKey{sizes[firstOf[group]], *digests[firstOf[group]]}; };
        std::size_t slot = slotHash(key) & (capacity - 1);
        while (slots[slot] != 0 && keyOf(slots[slot] - 1) != key) slot = (slot + 1) & (capacity - 1);
        if (slots[slot] == 0) {
            firstOf.push_back(i);
            counts.push_back(0);
            slots[slot] = static_cast<std::uint32_t>(firstOf.size());
        }
        groupOf[i] = slots[slot] - 1;
        ++counts[groupOf[i]];
    }
    starts_.assign(counts.size() + 1, 0);
    for (std::size_t g = 0; g < counts.size(); ++g) starts_[g + 1] = starts_[g] + counts[g];
    members_.resize(starts_.back());
    std::vector<std::size_t> cursor(starts_.begin(), starts_.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
        if (groupOf[i] != kNoGroup) members_[cursor[groupOf[i]]++] = i;
}

}  // namespace dorvane
