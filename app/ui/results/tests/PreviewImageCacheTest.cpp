/*
 * Checks how PreviewImageCache prices an image and how it evicts the least recently used entries
 * under its count limit and its cost limit. The images are solid gray RGB32, and their device
 * pixel ratio sets how many points they cover.
 */
#include <gtest/gtest.h>

#include <limits>

#include "PreviewImageCache.h"

using namespace dorvane;

namespace {

QImage image(int w, int h, qreal ratio = 1.0) {
    QImage result(w, h, QImage::Format_RGB32);
    result.fill(Qt::gray);
    result.setDevicePixelRatio(ratio);
    return result;
}

TEST(PreviewImageCache, CostIsFourBytesPerPointClampedToTheLimit) {
    struct Case {
        QImage image;
        std::int64_t cost;
    };
    // Each point costs 4, where points are pixels divided by the ratio, truncated, with at least
    // one. So 3 x 3 at ratio 2 gives 2 points and a cost of 8, and even a null image costs 4.
    const Case cases[] = {
        {image(200, 100), 4 * 200 * 100},
        {image(200, 100, 2.0), 4 * 100 * 50},  // points, not pixels
        {image(3, 3, 2.0), 8},                 // 1.5 x 1.5 = 2.25 points, truncated
        {image(1, 1, 4.0), 4},                 // at least one point
        {QImage(), 4},
        {image(8000, 8000), PreviewImageCache::kCostLimit},  // 256 MB: the limit
    };
    for (const Case& c : cases) EXPECT_EQ(PreviewImageCache::costOf(c.image), c.cost) << c.image.width();
    // The second argument caps the cost: 10 x 10 would cost 400 but reads as 100.
    EXPECT_EQ(PreviewImageCache::costOf(image(10, 10), 100), 100);
}

TEST(PreviewImageCache, BothLimitsEvictTheLeastRecentlyUsed) {
    PreviewImageCache byCount;
    // Seventy inserts evict /f0 to /f5 and keep /f6, so the test expects a count limit of 64.
    for (int i = 0; i < 70; ++i) byCount.insert("/f" + std::to_string(i), image(2, 2));
    EXPECT_EQ(byCount.count(), PreviewImageCache::kCountLimit);
    EXPECT_FALSE(byCount.contains("/f5"));
    EXPECT_TRUE(byCount.contains("/f6"));

    // 100 points = 400 per image, 1000 in all: two fit.
    PreviewImageCache byCost(64, 1000);
    byCost.insert("/a", image(10, 10));
    byCost.insert("/b", image(10, 10));
    ASSERT_TRUE(byCost.object("/a"));  // /a is now the most recent
    byCost.insert("/c", image(10, 10));
    EXPECT_TRUE(byCost.contains("/a"));
    EXPECT_FALSE(byCost.contains("/b"));
    EXPECT_EQ(byCost.totalCost(), 800);
    // /a was 400 and its 5 x 5 replacement costs 100, so the total falls from 800 to 500.
    byCost.insert("/a", image(5, 5));  // replaced, not added
    EXPECT_EQ(byCost.totalCost(), 500);
    // The cost of 4,000,000 is clamped to the 1000 limit, which pushes every other entry out.
    byCost.insert("/huge", image(1000, 1000));  // clamped: kept alone
    EXPECT_EQ(byCost.count(), 1);
    EXPECT_TRUE(byCost.contains("/huge"));
    byCost.clear();
    EXPECT_EQ(byCost.count(), 0);
    EXPECT_EQ(byCost.totalCost(), 0);
}

}  // namespace
