#pragma once
// Small building blocks of the settings window's cards: a symbol that keeps
// its colour across theme changes, the accent colour dot, a status line that
// turns red for errors, the title-and-control row, and the stretched
// selector row with its value capsule. Main thread only.
#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "AccentAwareSelector.h"
#include "TextStyles.h"

class QHBoxLayout;

namespace dorvane {

// A symbol of the icon provider in a label tone, or in a fixed colour,
// drawn again whenever the palette changes. Decorative: it has no accessible
// name (an assistive tool never reads the symbol's identifier) unless its
// owner gives it one in words because it carries meaning.
class SymbolLabel : public QLabel {
    Q_OBJECT

public:
    SymbolLabel(const QString& symbol, kit::TextStyle size, kit::LabelTone tone, QWidget* parent = nullptr);
    SymbolLabel(const QString& symbol, kit::TextStyle size, const QColor& color, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    // Another symbol in a fixed colour, or in a tone.
    void setSymbol(const QString& symbol, const QColor& color);
    void setSymbol(const QString& symbol, kit::LabelTone tone);
    QString symbol() const { return symbol_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();

    QString symbol_;
    int pixels_;
    std::optional<kit::LabelTone> tone_;
    QColor color_;
};

// A filled circle 12 × 12 with a faint inside border in the primary colour.
class ColorDot : public QWidget {
    Q_OBJECT

public:
    explicit ColorDot(const QColor& color = {}, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// A selectable caption line: secondary colour, or red while it reports an
// error; an empty text hides it. It wraps, and lets a word wider than the
// card pass its edge (letWordsPassTheEdge).
class StatusLine : public QLabel {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent = nullptr);
    void setStatus(const QString& text, bool isError);
    bool isError() const { return error_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // The error colour of the theme now, or none.
    void applyTone();

    bool error_ = false;
};

// A button without chrome: a chevron (down while expanded, right while
// collapsed) and a caption, both secondary. A click toggles `expanded`.
class DisclosureButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit DisclosureButton(const QString& text, QWidget* parent = nullptr);
    // The caption's weight (regular unless set).
    void setTextWeight(QFont::Weight weight);
    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolLabel* chevron_ = nullptr;
    QLabel* label_ = nullptr;
    bool expanded_ = false;
};

// Thin material with continuous corners of radius 6 and a 1-point outline
// in the primary colour at 10 %, around one child.
class MaterialFrame : public QWidget {
    Q_OBJECT

public:
    explicit MaterialFrame(QWidget* child, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A one-line selectable text shortened in the middle to the width it gets;
// the whole text is its tooltip.
class MiddleElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit MiddleElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return full_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full_;
};

// A hairline across the card in the primary colour at 12 %.
class Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The red of error texts, moved as far as it must be to read on every
// text surface of `palette` (its theme).
QColor errorColor(const QPalette& palette);

// A text style's font in the monospaced family.
QFont monospacedFont(kit::TextStyle style);

// Lets a word-wrapped label that shows what a file or a program gave (a
// path, a key, a report) be narrower than its longest word: a word wider
// than the card no longer widens the card and the page with it; it runs to
// the label's edge and is cut off there, whole for selection and copying.
void letWordsPassTheEdge(QLabel* label);

// A row of a title (as given, body text), a flexible space and the control.
QWidget* settingsRow(const QString& title, QWidget* control, QWidget* parent = nullptr);

// The card's single-choice row: the title, a flexible space and a glass
// capsule with the current choice and a chevron; the whole row opens the
// list. `dotColor`, when given, puts each choice's colour dot in the capsule.
class SettingsSelector : public AccentAwareSelector {
    Q_OBJECT

public:
    SettingsSelector(const QString& title, QList<Option> options, QWidget* parent = nullptr);

    // Checks `value` in the list and shows its title in the capsule.
    void setChoice(const QVariant& value);
    void setDotColor(std::function<QColor(const QVariant&)> dotColor);

    QString rowTitle() const;
    QString shownValue() const;
    ColorDot* dot() const { return dot_; }

private:
    QLabel* title_ = nullptr;
    QLabel* value_ = nullptr;
    ColorDot* dot_ = nullptr;
    std::function<QColor(const QVariant&)> dotColor_;
};

// The information button: an "info.circle" that opens a popover holding
// `content`, padded 12, exactly `width` wide. `tip` is the tooltip (none when
// empty); `accessibleName` names the button.
class InfoButton;
InfoButton* makeInfoButton(const QString& accessibleName, const QString& tip, QWidget* content, int width,
                           QWidget* parent = nullptr);

// Turns off Return's default-button behaviour for every push button below
// `root`: in this window Return never presses a button.
void clearDefaultButtons(QWidget* root);

}  // namespace dorvane
