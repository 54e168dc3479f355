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

// The colour of DividerLine, for painted rows.
QColor dividerColor(const QPalette& palette);

// A wrapping label in a text style and tone.
QLabel* wrappingLabel(const QString& text, kit::TextStyle style, QFont::Weight weight, kit::LabelTone tone,
                      QWidget* parent = nullptr);

// A glass button that opens `menu` below itself when pressed.
GlassButton* menuButton(const QString& text, GlassButton::Style style, QMenu* menu, QWidget* parent = nullptr);

}  // namespace dorvane
