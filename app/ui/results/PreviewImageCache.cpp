/*
 * Decoded previews live in a map from key to entry plus a list of keys ordered by use, and each
 * entry holds its own list position so it can be moved or removed in constant time. insert() and
 * object() both put the key at the front, and evict() trims from the back until the count and the
 * summed cost are within their limits.
 */
#include "PreviewImageCache.h"

#include <algorithm>
#include <cmath>

namespace dorvane {

// Both limits are floored: at least one image, and a cost limit of at least 4, which is the
// smallest cost costOf() returns.
PreviewImageCache::PreviewImageCache(int countLimit, std::int64_t costLimit)
    : countLimit_(std::max(1, countLimit)), costLimit_(std::max<std::int64_t>(4, costLimit)) {}

PreviewImageCache& PreviewImageCache::shared() {
    static PreviewImageCache cache;
    return cache;
}

// Example: a 100 by 50 point image costs 4 × 5000 = 20000, and an empty image costs 4.
std::int64_t PreviewImageCache::costOf(const QImage& image, std::int64_t costLimit) {
    const QSizeF points = image.deviceIndependentSize();
    const double area = std::trunc(points.width() * points.height());
    const double cost = 4.0 * std::max(1.0, area);
    // Not finite or past the limit (an int64 may not hold it): the limit.
    if (!std::isfinite(cost) || cost >= static_cast<double>(costLimit)) return costLimit;
    return static_cast<std::int64_t>(cost);
}

std::optional<QImage> PreviewImageCache::object(const std::string& key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    // splice relinks the node in place, so the iterators stored in other entries stay valid.
    uses_.splice(uses_.begin(), uses_, it->second.use);
    return it->second.image;
}

void PreviewImageCache::insert(const std::string& key, const QImage& image) {
    const std::int64_t cost = costOf(image, costLimit_);
    if (const auto it = entries_.find(key); it != entries_.end()) {
        totalCost_ -= it->second.cost;
        uses_.erase(it->second.use);
        entries_.erase(it);
    }
    uses_.push_front(key);
    entries_.emplace(key, Entry{image, cost, uses_.begin()});
    totalCost_ += cost;
    // The new entry sits at the front and costs at most the limit, so eviction always stops before
    // it reaches that entry.
    evict();
}

void PreviewImageCache::evict() {
    while (!uses_.empty() && (count() > countLimit_ || totalCost_ > costLimit_)) {
        const auto it = entries_.find(uses_.back());
        totalCost_ -= it->second.cost;
        entries_.erase(it);
        uses_.pop_back();
    }
}

void PreviewImageCache::clear() {
    entries_.clear();
    uses_.clear();
    totalCost_ = 0;
}

}  // namespace dorvane
