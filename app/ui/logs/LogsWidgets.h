#pragma once
// Small pieces the logs and help windows share: the thin divider line (from
// the kit), the caption labels and the menu buttons of the cards.
#include <QWidget>

#include <functional>

#include "DividerLine.h"
#include "GlassButton.h"
#include "TextStyles.h"

class QLabel;
class QMenu;
class QVBoxLayout;

namespace dorvane {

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
// top, 16 from the trailing edge), in a bar above the content of the view's
// box layout; it closes the view's window.
GlassButton* addDoneButton(QWidget* view);

// A symbol drawn in a label tone of the current palette, so it follows the
// light and dark appearance.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(const QString& symbolName, int size, kit::LabelTone tone, QWidget* parent = nullptr);
    QString symbolName() const { return symbol_; }
    int symbolSize() const { return size_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int size_;
    kit::LabelTone tone_;
};

// Fills `view` with a frameless scroll area named `scrollName` (vertical bar
// always shown, none across) holding a column padded 20 with 16 between
// its cards; returns the column (its parent widget is the content).
QVBoxLayout* scrollingCardColumn(QWidget* view, const QString& scrollName);

// A wrapping label in a text style and tone.
QLabel* wrappingLabel(const QString& text, kit::TextStyle style, QFont::Weight weight, kit::LabelTone tone,
                      QWidget* parent = nullptr);

// The control rows of a log card, added to `column`: "Select all",
// "Clear selection" and the selected count; then the "Export" and "Delete"
// menu buttons. Object names start with `prefix` ("activity",
// "diagnostic"); the menus go to their buttons.
struct LogCardControls {
    GlassButton* clearSelection = nullptr;
    QLabel* selectedCount = nullptr;
};
LogCardControls addLogCardControls(QVBoxLayout* column, const QString& prefix, const std::function<void()>& selectAll,
                                   const std::function<void()>& clearSelection, QMenu* exportMenu, QMenu* deleteMenu);

// A glass button that opens `menu` below itself when pressed.
GlassButton* menuButton(const QString& text, GlassButton::Style style, QMenu* menu, QWidget* parent = nullptr);

}  // namespace dorvane
