#pragma once
// The three button styles of the kit on one push button: `control` for
// secondary actions (thin-material capsule), `primary` for a view's one main
// action (accent fill), `danger` for destructive ones (red fill). Both filled
// styles draw one white label, their fill darkened where white would not read
// at 4.5:1. A danger button is never a dialog's default, and Return never
// presses it (kit::ReturnKeyFilter). Pressing shrinks the button to 98.5 %
// and tightens its shadow over 0.12 s.
#include <QPushButton>

class QVariantAnimation;

namespace dorvane {

class GlassButton : public QPushButton {
    Q_OBJECT

public:
    enum class Style { control, primary, danger };

    explicit GlassButton(QWidget* parent = nullptr);
    GlassButton(const QString& text, Style style, QWidget* parent = nullptr);

    Style buttonStyle() const { return style_; }
    void setButtonStyle(Style style);
    // An optional symbol before the text (a name for IconProvider).
    void setSymbol(const QString& symbolName);
    QString symbol() const { return symbol_; }
    // A control button's label (text and symbol) in this colour instead of
    // the primary one, darker or lighter where it would read below 4.5:1 on
    // the button's fill; an invalid colour goes back to the primary one.
    void setLabelTint(const QColor& color);
    QColor labelTint() const { return tint_; }

    // 0 at rest, 1 fully pressed; animated between.
    double pressProgress() const { return pressProgress_; }

    // What the current state draws, for tests and for a look without painting.
    QColor fillColor() const;
    QColor labelColor() const;
    double controlOpacity() const;
    double scale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void animatePress(bool down);
    QFont labelFont() const;
    // A filled style's colour before its opacity (see kit::filledButtonFill).
    QColor baseFill() const;

    Style style_ = Style::control;
    QString symbol_;
    QColor tint_;
    double pressProgress_ = 0;
    QVariantAnimation* pressAnimation_ = nullptr;
};

}  // namespace dorvane
