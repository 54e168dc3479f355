#pragma once
// The "Reclaimable by source" card: one clickable bar per source (the first
// eight rows) and "Clear source filter" while a filter is set. A click on a
// bar asks the view to set or clear the filter; the card keeps no state.
#include <QAbstractButton>

#include <optional>
#include <vector>

#include "GlassCard.h"
#include "ResultsDerivedData.h"

class QVBoxLayout;

namespace dorvane {

class GlassButton;

// One bar row: name and bytes, the bar, and "3 files in 1 group".
class SourceBarRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit SourceBarRow(QWidget* parent = nullptr);
    void setRow(const SourceReclaimRow& row, std::int64_t maxValue, const QColor& color, bool selected);
    const SourceReclaimRow& row() const { return row_; }
    bool isSelectedRow() const { return selected_; }
    // The bar's filled width for the current size: at least 8 points.
    double barFillWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SourceReclaimRow row_;
    std::int64_t maxValue_ = 1;
    QColor color_;
    bool selected_ = false;
};

class SourceReclaimCard : public GlassCard {
    Q_OBJECT

public:
    static constexpr int kMaxBars = 8;

    explicit SourceReclaimCard(QWidget* parent = nullptr);
    // Redraws from the cached rows; `accent` colours the first source.
    void setRows(const std::vector<SourceReclaimRow>& rows, const SourceOrder& order,
                 const std::optional<Uuid>& sourceFilter, const QColor& accent);
    const std::vector<SourceBarRow*>& bars() const { return bars_; }

signals:
    // A bar was clicked: the view toggles the filter for this source.
    void sourceClicked(const dorvane::Uuid& source);
    void clearFilterClicked();

private:
    QVBoxLayout* barsLayout_ = nullptr;
    std::vector<SourceBarRow*> bars_;
    GlassButton* clearButton_ = nullptr;
};

}  // namespace dorvane
