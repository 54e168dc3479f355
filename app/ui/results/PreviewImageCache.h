#pragma once
// The inline previews of the whole process: images by the file's path,
// least recently used first out, within two limits at once: 64 images and
// 128 MiB of estimated decoded size. Main thread only.
#include <QImage>

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

namespace dorvane {

class PreviewImageCache {
public:
    static constexpr int kCountLimit = 64;
    static constexpr std::int64_t kCostLimit = 128LL * 1024 * 1024;

    PreviewImageCache(int countLimit = kCountLimit, std::int64_t costLimit = kCostLimit);

    // The one cache of the process, created on first use.
    static PreviewImageCache& shared();

    // 4 bytes per point of the image's size in points (at least one point),
    // clamped to the cost limit so no image is too large to be kept.
    static std::int64_t costOf(const QImage& image, std::int64_t costLimit = kCostLimit);

    // The image under `key`, which becomes the most recently used.
    std::optional<QImage> object(const std::string& key);
    bool contains(const std::string& key) const { return entries_.count(key) > 0; }
    // Stores (or replaces) the image and evicts the least recently used
    // entries until both limits hold again.
    void insert(const std::string& key, const QImage& image);
    void clear();

    int count() const { return static_cast<int>(entries_.size()); }
    std::int64_t totalCost() const { return totalCost_; }

private:
    struct Entry {
        QImage image;
        std::int64_t cost = 0;
        std::list<std::string>::iterator use;
    };
    void evict();

    int countLimit_;
    std::int64_t costLimit_;
    std::int64_t totalCost_ = 0;
    std::list<std::string> uses_;  // most recent first
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace dorvane
