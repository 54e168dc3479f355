#pragma once
// The grouping of both hash stages' results: files fall into one group when
// they share size and digest, so files of different sizes never share a
// group, whatever their digests. Groups come in the order of their first
// member and list members in input order, so a run's result never depends on
// hashing order or on hash-table layout.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Sha256.h"

namespace dorvane {

struct SizedHashKey {
    std::int64_t size = 0;
    Sha256Digest hash{};
    friend bool operator==(const SizedHashKey&, const SizedHashKey&) = default;
};

class SizedHashGroups {
public:
    // sizes[i] and digests[i] describe item i; items without a digest join
    // no group. Members are item positions.
    SizedHashGroups(std::span<const std::int64_t> sizes, std::span<const std::optional<Sha256Digest>> digests);

    std::size_t count() const { return starts_.size() - 1; }
    std::span<const std::size_t> members(std::size_t group) const {
        return {members_.data() + starts_[group], starts_[group + 1] - starts_[group]};
    }

private:
    std::vector<std::size_t> starts_;    // group g is members_[starts_[g], starts_[g + 1])
    std::vector<std::size_t> members_;
};

}  // namespace dorvane
