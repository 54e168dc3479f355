#pragma once
// Geometry of the two duplicate-group charts, pure and paint-free: the chart
// items (the first 24 listed groups that free any bytes), the treemap's
// weight-halving split, the sunburst's angles, the wedge outline, the
// dominant source of a group, a cell's opacity and where labels go.
//
// The treemap is deliberately not squarified: each step walks the items in
// list order until half the weight is reached and cuts the rectangle along
// its longer side, so cells come out in list order and a group keeps its
// place when others change. Painting iterates the cells computed here and
// hit-testing asks the same geometry, so a click lands on what is drawn.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "DuplicateGroup.h"
#include "ResultsGroupIndex.h"

namespace dorvane {

namespace ChartLayout {

// The most groups either chart draws.
inline constexpr int kMaxItems = 24;
// The sunburst's inner radius as a fraction of its outer radius.
inline constexpr double kInnerRadiusFraction = 0.2;

// One charted group: its position in the model's list and its reclaimable
// bytes with the first file kept.
struct Item {
    int group = -1;
    std::int64_t bytes = 0;
    friend bool operator==(const Item&, const Item&) = default;
};

struct TreemapCell {
    int group = -1;
    std::int64_t bytes = 0;
    QRectF rect;  // chart coordinates, origin top-left
};

struct SunburstCell {
    int group = -1;
    std::int64_t bytes = 0;
    double startAngle = 0;  // degrees clockwise from 12 o'clock
    double endAngle = 0;
};

// The first kMaxItems groups of `listed` (positions, in list order) whose
// bytes are above 0.
std::vector<Item> items(std::span<const int> listed, const ResultsGroupIndex& index);
// True when more than kMaxItems of the listed groups free any bytes.
bool isSubset(std::span<const int> listed, const ResultsGroupIndex& index);

// The cells of `items` in a chart of `size` (each side at least 1).
std::vector<TreemapCell> treemapCells(QSizeF size, std::span<const Item> items);
// The weight-halving split of `items` within `rect`; each leaf is inset by 2.
std::vector<TreemapCell> splitTreemap(std::span<const Item> items, const QRectF& rect);
// Wedges filling the circle clockwise from 12 o'clock, in item order.
std::vector<SunburstCell> sunburstCells(std::span<const Item> items);

// The ring segment between two angles (degrees clockwise from 12 o'clock)
// of the circle centred in `rect` with diameter min(width, height).
QPainterPath wedgePath(const QRectF& rect, double startAngle, double endAngle,
                       double innerRadiusFraction = kInnerRadiusFraction);
// Where a wedge's label is centred: 0.6 of the radius out along its middle.
QPointF wedgeLabelPoint(const QRectF& rect, double startAngle, double endAngle);
// Labels only on wedges of more than 14 degrees and cells of more than 4200
// square points.
bool wedgeShowsLabel(const SunburstCell& cell);
bool treemapCellShowsLabel(const TreemapCell& cell);
// How many of a cell's label lines (their sizes, top down, `spacing` apart)
// are drawn within `room`: lines are kept in order while each fits whole,
// across and down; the first that does not ends the label, so no line is
// ever cut short.
int treemapLabelLines(std::span<const QSizeF> lines, QSizeF room, double spacing);

// The index of the cell under `point`, or -1. Later cells win where the
// drawing overlaps (they are painted on top).
int treemapCellAt(std::span<const TreemapCell> cells, QPointF point);
int sunburstCellAt(std::span<const SunburstCell> cells, const QRectF& rect, QPointF point);

// The source whose colour a cell takes: the filtered source when a filter is
// set; else the source holding most of the non-first files' bytes (the first
// such source in file order on a tie); else the first file's source; no
// source for a group without files.
std::optional<Uuid> dominantSourceID(const DuplicateGroup& group, const std::optional<Uuid>& sourceFilter);
// 0.35 for tiny groups up to 0.85 for groups as large as the reference.
double cellOpacity(std::int64_t bytes, std::int64_t maxReclaimable);

}  // namespace ChartLayout

}  // namespace dorvane
