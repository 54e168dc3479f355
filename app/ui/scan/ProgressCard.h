#pragma once
// The scan tab's progress card: stage line, bar with percentage, and the row
// of statistic tiles (six during and before a scan, four once finished).
// It only shows what `render` is given; every text comes from the pure
// functions of ProgressDisplay. A render at the progress rate changes texts
// and the bar only; the card's size changes only with the scan's state.
#include <QString>

#include <vector>

#include "Date.h"
#include "GlassCard.h"
#include "ProgressDisplay.h"

class QProgressBar;

namespace dorvane {

class InfoButton;
class TickLabel;

// One figure: a caption title (with an optional info button) over a value.
class StatTile : public QWidget {
    Q_OBJECT

public:
    // `infoText` empty: a plain tile.
    StatTile(const QString& objectName, const QString& title, const QString& infoText, bool largeValue,
             QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const;
    InfoButton* infoButton() const { return info_; }

private:
    TickLabel* value_ = nullptr;
    InfoButton* info_ = nullptr;
};

class ProgressCard : public GlassCard {
    Q_OBJECT

public:
    explicit ProgressCard(QWidget* parent = nullptr);

    void render(const ProgressState& state, const std::vector<DuplicateGroup>& groups, Date now);

    QString stageText() const;
    bool isStageVisible() const;
    QProgressBar* bar() const { return bar_; }
    QString percentText() const;
    // The tiles by title: "Files scanned", "Candidates", "Duplicates",
    // "Groups", "Reclaimable", "ETA".
    StatTile* tile(const QString& title) const;
    // The titles of the tiles shown, leading to trailing.
    QStringList visibleTileTitles() const;

private:
    TickLabel* stage_ = nullptr;
    QProgressBar* bar_ = nullptr;
    TickLabel* percent_ = nullptr;
    std::vector<std::pair<QString, StatTile*>> tiles_;
};

}  // namespace dorvane
