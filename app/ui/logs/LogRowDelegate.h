#pragma once
// The painted rows of the logs window's two lists: a selection mark and
// lines of text stacked beside it, wrapped to the list's width. Group rows
// of the diagnostic list also draw a disclosure chevron; entry rows sit
// indented under their group. The geometry is a pure function of the row,
// the fonts and the width, so painting, size hints and hit tests agree.
#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

#include "TextStyles.h"

class QAbstractItemView;

namespace dorvane {

struct LogRow {
    enum class Kind { activity, group, entry };
    struct Line {
        QString text;
        kit::TextStyle style = kit::TextStyle::caption;
        QFont::Weight weight = QFont::Normal;
        kit::LabelTone tone = kit::LabelTone::secondary;
    };

    Kind kind = Kind::activity;
    bool expanded = false;   // group rows: chevron down, else right
    QString markSymbol;      // "circle", "checkmark.circle.fill", "circle.inset.filled"
    bool markAccent = false; // the mark in the accent colour, else secondary
    bool highlighted = false; // the accent at 0.12 behind the row
    std::vector<Line> lines;
    int lineSpacing = 4;
    bool dividerBelow = false;  // the line that follows a run row or a whole group
};

struct LogRowGeometry {
    QRect chevron;  // empty except for group rows
    QRect mark;
    QRect background;  // the highlighted area
    std::vector<QRect> lines;
    QRect divider;  // empty without one
    int height = 0;
};

// The row's lines joined with ", "; for assistive technology preceded by
// "Selected", "Partly selected" or "Not selected".
QString logRowText(const LogRow& row, bool withSelectionState);

// Where everything of `row` goes in a row `width` pixels wide starting at
// the origin.
LogRowGeometry layoutLogRow(const LogRow& row, int width);

class LogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using RowSource = std::function<LogRow(const QModelIndex&)>;
    // A key that stays the same while a row's height cannot change (its id
    // and whatever else its lines depend on); empty: not cached.
    using HeightKey = std::function<QByteArray(const QModelIndex&)>;
    // `view` gives the width rows wrap to; `rows` the content of an index.
    LogRowDelegate(QAbstractItemView* view, RowSource rows, HeightKey heightKey = {}, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The width rows are laid out in (the view's viewport).
    int rowWidth() const;

signals:
    // A left click released on a row: on its mark, or elsewhere on it.
    void markClicked(const QModelIndex& index);
    void rowClicked(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    QPointer<QAbstractItemView> view_;
    RowSource rows_;
    HeightKey heightKey_;
    // Row heights at cacheWidth_ by key: laying out wrapped text is the
    // expensive part of fitting a list of thousands of rows.
    mutable QHash<QByteArray, int> heights_;
    mutable int cacheWidth_ = -1;
};

}  // namespace dorvane
