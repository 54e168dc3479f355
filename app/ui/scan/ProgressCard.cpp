/*
 * Builds the scan progress card: a stage line, a progress bar counting 0 to kBarSteps, a
 * percentage line and a row of six StatTile widgets, each a caption title over a value label.
 * tiles_ holds (title, tile) pairs in the order of the constructor's specs. render matches them by
 * index with the texts it takes from tileValues. render fills every one of these widgets from
 * ProgressDisplay's functions and changes the bar's range only when it switches between
 * indeterminate and determinate. The remaining accessors read back what the widgets currently show
 * or which tiles are visible.
 */
#include "ProgressCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "FormatFileSize.h"
#include "InfoButton.h"
#include "ScanTabParts.h"
#include "TextStyles.h"
#include "TickLabel.h"

namespace dorvane {

using namespace kit;

namespace {

constexpr int kCardContentSpacing = 8;
constexpr int kTileSpacing = 3;
constexpr int kTileTitleSpacing = 4;
constexpr int kInfoWidth = 340;
// Height of every tile's title line, and also the side of its square info button.
constexpr int kTitleLineHeight = 18;
// The bar counts in ten-thousandths, fine enough for any visible step.
constexpr int kBarSteps = 10000;

// Compared against tile titles in render to hide these two tiles after a scan finishes, so they
// must match the spec titles exactly.
const QString kCandidates = QStringLiteral("Candidates");
const QString kEta = QStringLiteral("ETA");

// Turns a title into an object name by removing spaces, lowering the first letter and appending
// "Tile": "Files scanned" becomes "filesscannedTile". The title must not be empty, since the first
// character is indexed.
QString objectNameFor(const QString& title) {
    QString name = title;
    name.remove(QLatin1Char(' '));
    name[0] = name[0].toLower();
    return name + QStringLiteral("Tile");
}

}  // namespace

StatTile::StatTile(const QString& objectName, const QString& title, const QString& infoText, bool largeValue,
                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kTileSpacing);
    // Every title line is as tall as an info button, so values line up
    // whether or not their tile has one.
    auto* titleLine = new QWidget(this);
    titleLine->setFixedHeight(kTitleLineHeight);
    auto* titleRow = new QHBoxLayout(titleLine);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(kTileTitleSpacing);
    titleRow->addWidget(makeLabel(title, TextStyle::caption, LabelTone::secondary, titleLine));
    // Only tiles with info text get a button, named from the tile's object name plus "Info".
    if (!infoText.isEmpty()) {
        info_ = makeInfoButton(objectName + QStringLiteral("Info"), QStringLiteral("About ") + title, {infoText},
                               kInfoWidth, titleLine);
        info_->setFixedSize(kTitleLineHeight, kTitleLineHeight);
        titleRow->addWidget(info_);
    }
    // The stretch keeps the title and its button together at the leading edge.
    titleRow->addStretch(1);
    stack->addWidget(titleLine);
    value_ = new TickLabel(this);
    value_->setObjectName(objectName + QStringLiteral("Value"));
    // Large tiles use title3 for the value and the others subheadline; of the specs below, only
    // ETA is small.
    setTextStyle(value_, largeValue ? TextStyle::title3 : TextStyle::subheadline);
    setLabelTone(value_, LabelTone::primary);
    stack->addWidget(value_);
}

void StatTile::setValue(const QString& value) { value_->setText(value); }

QString StatTile::value() const { return value_->text(); }

ProgressCard::ProgressCard(QWidget* parent) : GlassCard(QStringLiteral("Progress"), parent) {
    setObjectName(QStringLiteral("progressCard"));
    contentLayout()->setSpacing(kCardContentSpacing);

    stage_ = new TickLabel(this);
    stage_->setObjectName(QStringLiteral("stageText"));
    setTextStyle(stage_, TextStyle::subheadline, QFont::Medium);
    setLabelTone(stage_, LabelTone::primary);
    addWidget(stage_);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setTextVisible(false);
    // The bar works in steps of 1/kBarSteps; render switches it to 0..0 for the indeterminate look
    // and back again.
    bar_->setRange(0, kBarSteps);
    bar_->setValue(0);
    bar_->setFixedHeight(8);
    addWidget(bar_);

    // The percentage keeps its line while the bar is indeterminate (it is
    // then empty), so the card does not jump when the first phase ends.
    percent_ = new TickLabel(this);
    percent_->setObjectName(QStringLiteral("percentText"));
    setTextStyle(percent_, TextStyle::caption);
    setLabelTone(percent_, LabelTone::secondary);
    addWidget(percent_);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    struct TileSpec {
        const char* title;
        const char* info;
        bool large;
    };
    // This order fixes the order of tiles_, which render pairs index by index with its texts
    // array. Adding, removing or reordering a spec needs the same change there.
    const TileSpec specs[] = {
        {"Files scanned", "", true},
        {"Candidates",
         "Candidates are files that passed initial checks and are still being validated. Not all candidates end up "
         "as duplicates.",
         true},
        {"Duplicates", "", true},
        {"Groups",
         "A group is one set of files that are byte-for-byte identical. One group can contain two or many duplicate "
         "files.",
         true},
        {"Reclaimable",
         "This is the estimated space you can free by keeping one file per duplicate group and removing the extra "
         "copies. It reflects final confirmed duplicate groups after the scan finishes.",
         true},
        {"ETA",
         "ETA is a best-effort estimate, not a guarantee. It is based on scan scope and observed speed, and it can "
         "change during the scan as real conditions (disk speed, file mix, and system load) change.",
         false},
    };
    for (const auto& spec : specs) {
        const QString title = QString::fromUtf8(spec.title);
        // For "Reclaimable" this gives the objects reclaimableTile, reclaimableTileInfo and
        // reclaimableTileValue.
        auto* tile = new StatTile(objectNameFor(title), title, QString::fromUtf8(spec.info), spec.large, this);
        // Stretch 1 on every tile shares the row's width equally. Top alignment keeps the titles
        // level.
        row->addWidget(tile, 1, Qt::AlignTop);
        tiles_.emplace_back(title, tile);
    }
    addLayout(row);
}

void ProgressCard::render(const ProgressState& state, const std::vector<DuplicateGroup>& groups, Date now) {
    setTitle(progressCardTitle(state));
    // The stage line hides once the phase is finished, while its text is still set.
    stage_->setVisible(!state.isFinished());
    stage_->setText(dorvane::stageText(state));

    const ProgressBarState bar = progressBarState(state);
    // A 0..0 range gives QProgressBar its busy look. The range is set only when it differs, so
    // renders at the progress rate leave it alone.
    if (bar.indeterminate) {
        if (bar_->maximum() != 0) bar_->setRange(0, 0);
    } else {
        if (bar_->maximum() != kBarSteps) bar_->setRange(0, kBarSteps);
        // A value of 0.4237 becomes step 4237 of 10000; the cast truncates.
        bar_->setValue(static_cast<int>(bar.value * kBarSteps));
    }
    percent_->setText(bar.percentText);

    const TileValues values = tileValues(state, groups, now, &formatFileSize);
    // Same order as the specs in the constructor: tiles_[i] receives texts[i].
    const QString texts[] = {values.filesScanned, values.candidates, values.duplicates,
                             values.groups,       values.reclaimable, values.eta};
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        auto& [title, tile] = tiles_[i];
        // When finished, Candidates and ETA are hidden but still given their texts. Before and
        // during a scan, all six show.
        tile->setVisible(!values.finished || (title != kCandidates && title != kEta));
        tile->setValue(texts[i]);
    }
}

QString ProgressCard::stageText() const { return stage_->text(); }

// isVisibleTo(this) answers whether the card itself is on screen or not.
bool ProgressCard::isStageVisible() const { return stage_->isVisibleTo(this); }

QString ProgressCard::percentText() const { return percent_->text(); }

// Linear search by exact title; an unknown title gives nullptr.
StatTile* ProgressCard::tile(const QString& title) const {
    for (const auto& [name, tile] : tiles_)
        if (name == title) return tile;
    return nullptr;
}

// Follows the order of tiles_, which is the left-to-right order in the row.
QStringList ProgressCard::visibleTileTitles() const {
    QStringList titles;
    for (const auto& [name, tile] : tiles_)
        if (tile->isVisibleTo(this)) titles.append(name);
    return titles;
}

}  // namespace dorvane
