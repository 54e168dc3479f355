#pragma once
// Small pieces the logs and help windows share: the thin divider line, the
// caption labels and the menu buttons of the cards.
#include <QWidget>

#include "GlassButton.h"
#include "TextStyles.h"

class QLabel;
class QMenu;

namespace dorvane {

// A one-pixel line in the primary colour at 0.12, across its width.
class DividerLine : public QWidget {
    Q_OBJECT

public:
    explicit DividerLine(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A short text on a capsule: the changelog's highlight chips (thin
// material) and category badges (a symbol and the title in the category's
// colour on that colour at 0.12). Padded 8 left and right, 4 above and below.
class CapsuleLabel : public QWidget {
    Q_OBJECT

public:
    // An invalid `tint` draws the chip: primary text on thin material.
    CapsuleLabel(const QString& text, const QString& symbolName = {}, const QColor& tint = {},
                 QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    QString text_;
    QString symbol_;
    QColor tint_;
};

// Adds a "Done" button at the top-trailing corner of `view` (12 from the
// top, 16 from the trailing edge), above its content; it closes the view's
// window.
GlassButton* addDoneButton(QWidget* view);

// The colour of DividerLine, for painted rows.
QColor dividerColor(const QPalette& palette);

// A wrapping label in a text style and tone.
QLabel* wrappingLabel(const QString& text, kit::TextStyle style, QFont::Weight weight, kit::LabelTone tone,
                      QWidget* parent = nullptr);

// A glass button that opens `menu` below itself when pressed.
GlassButton* menuButton(const QString& text, GlassButton::Style style, QMenu* menu, QWidget* parent = nullptr);

}  // namespace dorvane
