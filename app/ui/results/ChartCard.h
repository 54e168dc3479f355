#pragma once
// The chart card: "Top duplicate groups" with the chart-type switch and its
// explanation, the subset caption, and the treemap or sunburst of the listed
// groups ("No groups to visualize." when none is listed).
#include <QAbstractButton>

#include "GlassCard.h"
#include "GroupChartView.h"

class QButtonGroup;
class QLabel;
class QStackedWidget;

namespace dorvane {

class InfoButton;

// One segment of the chart-type switch.
class SegmentButton : public QAbstractButton {
    Q_OBJECT

public:
    SegmentButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ChartCard : public GlassCard {
    Q_OBJECT

public:
    explicit ChartCard(QWidget* parent = nullptr);

    // `input.listed` empty shows the empty line instead of a chart.
    void setInput(const GroupChartView::Input& input, bool subset);
    void setVisualization(ChartVisualization kind);

    TreemapChartView* treemap() const { return treemap_; }
    SunburstChartView* sunburst() const { return sunburst_; }
    GroupChartView* currentChart() const;
    QLabel* subsetCaption() const { return caption_; }
    QLabel* emptyLabel() const { return empty_; }
    InfoButton* infoButton() const { return info_; }
    // The explanation of each chart kind.
    static QString infoText(ChartVisualization kind);

signals:
    void visualizationChosen(dorvane::ChartVisualization kind);
    void groupClicked(int group);

private:
    ChartVisualization kind_ = ChartVisualization::treemap;
    bool empty_list_ = true;
    QButtonGroup* segments_ = nullptr;
    InfoButton* info_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* empty_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    TreemapChartView* treemap_ = nullptr;
    SunburstChartView* sunburst_ = nullptr;
};

}  // namespace dorvane
