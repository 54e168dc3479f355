/*
 * Turns the listed groups into at most kMaxItems weighted items and lays out both charts from
 * them: the treemap by recursively halving the item weights into rectangles, the sunburst by
 * giving each item an arc in proportion to its bytes. Painting and hit-testing call the same
 * functions (the cell rectangles, wedgePath), so they agree on every shape. The remaining helpers
 * pick label placement, a cell's colouring source and its opacity, and keep no state between
 * calls.
 */
#include "ChartLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dorvane::ChartLayout {

// Each entry of `listed` indexes `index` directly; groups freeing 0 or fewer bytes are skipped and
// do not count toward the limit, so items can come from entries past the 24th.
std::vector<Item> items(std::span<const int> listed, const ResultsGroupIndex& index) {
    std::vector<Item> result;
    for (int group : listed) {
        const std::int64_t bytes = index[static_cast<std::size_t>(group)].reclaimable;
        if (bytes <= 0) continue;
        result.push_back({group, bytes});
        if (static_cast<int>(result.size()) == kMaxItems) break;
    }
    return result;
}

// Stops at the 25th group that frees bytes instead of counting all of them; ++count runs only for
// such groups because && short-circuits.
bool isSubset(std::span<const int> listed, const ResultsGroupIndex& index) {
    int count = 0;
    for (int group : listed)
        if (index[static_cast<std::size_t>(group)].reclaimable > 0 && ++count > kMaxItems) return true;
    return false;
}

std::vector<TreemapCell> treemapCells(QSizeF size, std::span<const Item> items) {
    if (items.empty()) return {};
    return splitTreemap(items, QRectF(0, 0, std::max(size.width(), 1.0), std::max(size.height(), 1.0)));
}

static void split(std::span<const Item> items, const QRectF& r, std::vector<TreemapCell>& out) {
    if (items.empty()) return;
    if (items.size() == 1) {
        // A leaf 4 points or less across keeps its centre and covers nothing.
        const double w = std::max(0.0, r.width() - 4), h = std::max(0.0, r.height() - 4);
        out.push_back({items[0].group, items[0].bytes, QRectF(r.center().x() - w / 2, r.center().y() - h / 2, w, h)});
        return;
    }
    double total = 0;
    for (const auto& item : items) total += static_cast<double>(item.bytes);
    if (total <= 0) return;

    // The first item whose running sum reaches half the weight ends the
    // first part; both parts keep at least one item.
    std::size_t k = 0;
    double running = 0;
    for (; k < items.size(); ++k) {
        running += static_cast<double>(items[k].bytes);
        if (running >= total / 2) break;
    }
    // Example: bytes 60, 30, 10 give total 100 and reach 50 at k = 0, so the first part is {60}
    // with share 0.6. Bytes 10, 30, 60 reach 50 only at k = 2, which would take every item, so
    // firstCount drops to 2 and the parts are {10, 30} and {60}.
    std::size_t firstCount = std::min(k + 1, items.size());
    if (firstCount == items.size()) --firstCount;
    const auto first = items.first(firstCount), second = items.subspan(firstCount);

    double firstSum = 0;
    for (const auto& item : first) firstSum += static_cast<double>(item.bytes);
    // max(…, 1) keeps the share positive even for a first part of zero bytes.
    const double share = std::max(firstSum, 1.0) / total;

    QRectF a, b;
    // The cut runs across the longer side; the first part gets at least 24 points but never more
    // than the whole side, so the second part can be left with zero width or height, and its
    // leaves then come out empty.
    if (r.width() >= r.height()) {
        const double w1 = std::min(std::max(share * r.width(), 24.0), r.width());
        a = QRectF(r.x(), r.y(), w1, r.height());
        b = QRectF(r.x() + w1, r.y(), std::max(0.0, r.width() - w1), r.height());
    } else {
        const double h1 = std::min(std::max(share * r.height(), 24.0), r.height());
        a = QRectF(r.x(), r.y(), r.width(), h1);
        b = QRectF(r.x(), r.y() + h1, r.width(), std::max(0.0, r.height() - h1));
    }
    split(first, a, out);
    split(second, b, out);
}

std::vector<TreemapCell> splitTreemap(std::span<const Item> items, const QRectF& rect) {
    std::vector<TreemapCell> cells;
    cells.reserve(items.size());
    split(items, rect, cells);
    return cells;
}

std::vector<SunburstCell> sunburstCells(std::span<const Item> items) {
    double total = 0;
    for (const auto& item : items) total += static_cast<double>(item.bytes);
    if (items.empty() || total <= 0) return {};
    std::vector<SunburstCell> cells;
    cells.reserve(items.size());
    double angle = 0;
    for (const auto& item : items) {
        // Example: bytes 50, 30, 20 give wedges 0–180, 180–288 and 288–360; each starts where the
        // last ended, so the circle closes at 360 without gaps.
        const double end = angle + (static_cast<double>(item.bytes) * 360.0) / total;
        cells.push_back({item.group, item.bytes, angle, end});
        angle = end;
    }
    return cells;
}

QPainterPath wedgePath(const QRectF& rect, double startAngle, double endAngle, double innerRadiusFraction) {
    const QPointF c = rect.center();
    const double outer = std::min(rect.width(), rect.height()) * 0.5;
    const double inner = innerRadiusFraction * outer;
    const QRectF outerBox(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerBox(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);
    // QPainterPath counts angles counter-clockwise from 3 o'clock; ours run
    // clockwise from 12 o'clock, so a0 is 90 - a0 there and a clockwise sweep
    // is negative.
    const double sweep = endAngle - startAngle;
    QPainterPath path;
    path.arcMoveTo(outerBox, 90 - startAngle);
    path.arcTo(outerBox, 90 - startAngle, -sweep);
    // In screen coordinates, with y growing downward, an angle a measured from 12 o'clock is (a −
    // 90) degrees from 3 o'clock, so cos and sin give the inner end point; an angle of 0 lands
    // straight above the centre.
    const double end = (endAngle - 90) * std::numbers::pi / 180;
    path.lineTo(c.x() + inner * std::cos(end), c.y() + inner * std::sin(end));
    // The inner arc runs back from the end angle with a positive sweep, and closeSubpath joins its
    // end to the outer start, closing the ring segment.
    path.arcTo(innerBox, 90 - endAngle, sweep);
    path.closeSubpath();
    return path;
}

QPointF wedgeLabelPoint(const QRectF& rect, double startAngle, double endAngle) {
    const double radius = std::min(rect.width(), rect.height()) * 0.5 * 0.6;
    // Same conversion as wedgePath: a wedge from 0 to 90 puts its label at 45 degrees, up and to
    // the right of the centre.
    const double theta = ((startAngle + endAngle) / 2 - 90) * std::numbers::pi / 180;
    return {rect.center().x() + radius * std::cos(theta), rect.center().y() + radius * std::sin(theta)};
}

bool wedgeShowsLabel(const SunburstCell& cell) { return cell.endAngle - cell.startAngle > 14; }

bool treemapCellShowsLabel(const TreemapCell& cell) { return cell.rect.width() * cell.rect.height() > 4200; }

int treemapLabelLines(std::span<const QSizeF> lines, QSizeF room, double spacing) {
    int shown = 0;
    double bottom = 0;
    for (const QSizeF& line : lines) {
        const double next = bottom + (shown > 0 ? spacing : 0) + line.height();
        if (line.width() > room.width() || next > room.height()) break;
        bottom = next;
        ++shown;
    }
    return shown;
}

int treemapCellAt(std::span<const TreemapCell> cells, QPointF point) {
    for (int i = static_cast<int>(cells.size()) - 1; i >= 0; --i)
        if (cells[static_cast<std::size_t>(i)].rect.contains(point)) return i;
    return -1;
}

int sunburstCellAt(std::span<const SunburstCell> cells, const QRectF& rect, QPointF point) {
    for (int i = static_cast<int>(cells.size()) - 1; i >= 0; --i) {
        const auto& cell = cells[static_cast<std::size_t>(i)];
        if (wedgePath(rect, cell.startAngle, cell.endAngle).contains(point)) return i;
    }
    return -1;
}

std::optional<Uuid> dominantSourceID(const DuplicateGroup& group, const std::optional<Uuid>& sourceFilter) {
    if (sourceFilter) return sourceFilter;
    if (group.files.empty()) return std::nullopt;
    const Uuid& first = group.files.front().id;
    // Per-source sums in order of first appearance; a group has few sources.
    std::vector<std::pair<Uuid, std::int64_t>> sums;
    for (const auto& file : group.files) {
        // Skips the first file and any other file with the same id, and sums the rest by source;
        // the strict > below keeps the earliest source on a tie.
        if (file.id == first) continue;
        auto it = std::find_if(sums.begin(), sums.end(), [&](const auto& s) { return s.first == file.sourceID; });
        if (it == sums.end()) sums.emplace_back(file.sourceID, file.size);
        else it->second += file.size;
    }
    if (sums.empty()) return group.files.front().sourceID;
    auto best = sums.begin();
    for (auto it = sums.begin(); it != sums.end(); ++it)
        if (it->second > best->second) best = it;
    return best->first;
}

double cellOpacity(std::int64_t bytes, std::int64_t maxReclaimable) {
    const double reference = static_cast<double>(std::max<std::int64_t>(maxReclaimable, 1));
    // Example: a group freeing half the reference gets 0.35 + 0.25 = 0.6; anything at or above the
    // reference gets 0.85.
    return 0.35 + 0.5 * std::min(static_cast<double>(bytes) / reference, 1.0);
}

}  // namespace dorvane::ChartLayout
