#pragma once
// The base of the two duplicate-group charts: it keeps the charted items of
// the listed groups and their colours, and turns a click or a hover into the
// group under the pointer. The layout is computed when the input or the size
// changes, never while painting; painting and hit-testing both read it.
#include <QWidget>

#include <optional>
#include <span>
#include <vector>

#include "ChartLayout.h"
#include "ResultsDerivedData.h"

namespace dorvane {

class GroupChartView : public QWidget {
    Q_OBJECT

public:
    struct Input {
        const std::vector<DuplicateGroup>* groups = nullptr;  // the model's list
        const ResultsGroupIndex* index = nullptr;
        std::span<const int> listed;           // the filtered list, in order
        std::int64_t maxReclaimable = 1;       // the reference of the opacity
        const SourceOrder* sourceOrder = nullptr;
        std::optional<Uuid> sourceFilter;
        QColor accent;
    };

    explicit GroupChartView(QWidget* parent = nullptr);
    void setInput(const Input& input);

    const std::vector<ChartLayout::Item>& items() const { return items_; }
    // The item under a point of the widget, or -1.
    virtual int itemAt(QPointF point) const = 0;
    // Where a click selects item i (a cell's centre, a wedge's label point).
    virtual QPointF clickPoint(int item) const = 0;

signals:
    // A click on an item: the view selects that group (position in the list).
    void groupClicked(int group);

protected:
    // Recomputes the cells from items_ and the current size.
    virtual void relayout() = 0;
    virtual QString tooltip(int item) const = 0;

    const DuplicateGroup& groupOf(int item) const;
    QColor fillColor(int item) const;  // the source colour at the cell's opacity
    // Black or white, whichever reads better on the item's fill as it shows
    // over the card.
    QColor labelColor(int item) const;

    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

    std::vector<ChartLayout::Item> items_;
    std::vector<QColor> colors_;  // per item, opacity applied
    int hovered_ = -1;

private:
    const std::vector<DuplicateGroup>* groups_ = nullptr;
};

class TreemapChartView : public GroupChartView {
    Q_OBJECT

public:
    explicit TreemapChartView(QWidget* parent = nullptr);
    const std::vector<ChartLayout::TreemapCell>& cells() const { return cells_; }
    int itemAt(QPointF point) const override;
    QPointF clickPoint(int item) const override;

protected:
    void relayout() override;
    QString tooltip(int item) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ChartLayout::TreemapCell> cells_;
};

class SunburstChartView : public GroupChartView {
    Q_OBJECT

public:
    explicit SunburstChartView(QWidget* parent = nullptr);
    const std::vector<ChartLayout::SunburstCell>& cells() const { return cells_; }
    int itemAt(QPointF point) const override;
    QPointF clickPoint(int item) const override;

protected:
    void relayout() override;
    QString tooltip(int item) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ChartLayout::SunburstCell> cells_;
    std::vector<QPainterPath> paths_;  // one wedge outline per cell
};

}  // namespace dorvane
