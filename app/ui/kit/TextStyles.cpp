/*
 * Turns the design's named text styles into pixel-sized copies of the application font, and keeps
 * a widget's text coloured in a named tone. Each style maps to design points, which pixelSize
 * scales by kPixelsPerPoint and rounds. textFont and setTextStyle build on that, and makeLabel
 * combines a font with a tone. setLabelTone attaches one ToneKeeper child per widget. The keeper
 * writes the tone's colour into the widget's text roles at once, and again whenever a palette
 * change reaches the widget, reading the colour from the application palette each time.
 */
#include "TextStyles.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <cmath>

#include "KitColors.h"

namespace dorvane::kit {

namespace {

// The design's point sizes; one design point is drawn as 1.08 pixels, which
// keeps caption text readable at the usual desktop font sizes.
constexpr double kPixelsPerPoint = 1.08;

// Sizes are in design points; the pixel size is these times 1.08, rounded. Body 13 gives 14.04, so
// 14; largeTitle 26 gives 28.08, so 28; the 10-point styles give 10.8, so 11. The final return
// covers values outside the listed cases.
double designPoints(TextStyle style) {
    switch (style) {
        case TextStyle::largeTitle: return 26;
        case TextStyle::title: return 22;
        case TextStyle::title2: return 17;
        case TextStyle::title3: return 15;
        case TextStyle::headline: return 13;
        case TextStyle::body: return 13;
        case TextStyle::callout: return 12;
        case TextStyle::subheadline: return 11;
        case TextStyle::footnote: return 10;
        case TextStyle::caption: return 10;
        case TextStyle::caption2: return 10;
    }
    return 13;
}

// Only headline defaults to semibold; every other style defaults to normal weight.
QFont::Weight defaultWeight(TextStyle style) {
    return style == TextStyle::headline ? QFont::DemiBold : QFont::Normal;
}

// Re-colours its widget whenever the application palette changes.
class ToneKeeper : public QObject {
public:
    // The object name by which setLabelTone finds an existing keeper among a widget's direct
    // children.
    static constexpr char kName[] = "dorvane-tone-keeper";
    // As the widget's child, the keeper is deleted with it; it colours the widget at once rather
    // than waiting for the first palette event.
    ToneKeeper(QWidget* widget, LabelTone tone) : QObject(widget), widget_(widget), tone_(tone) {
        setObjectName(QLatin1String(kName));
        widget->installEventFilter(this);
        apply();
    }
    // Changing the tone reuses this keeper and its filter, so repeated calls never stack a second
    // keeper.
    void setTone(LabelTone tone) {
        tone_ = tone;
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Children hear of a new application palette through PaletteChange,
        // windows through ApplicationPaletteChange.
        if (watched == widget_ && (event->type() == QEvent::ApplicationPaletteChange ||
                                   event->type() == QEvent::PaletteChange))
            apply();
        // Returning false lets the widget still receive every event, palette changes included.
        return false;
    }

private:
    // The colour is read from the application palette, not the widget's, so the colours apply
    // wrote into the widget's own palette are never read back as input.
    void apply() {
        QPalette palette = widget_->palette();
        const QColor color = toneColor(tone_, QApplication::palette());
        if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color &&
            palette.color(QPalette::ButtonText) == color)
            return;  // also ends the PaletteChange our own setPalette causes
        // All three text roles get the tone: WindowText for labels, Text for editable text and
        // ButtonText for buttons.
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        palette.setColor(QPalette::ButtonText, color);
        widget_->setPalette(palette);
    }
    // Guarded pointer that becomes null once the widget is destroyed.
    QPointer<QWidget> widget_;
    LabelTone tone_;
};

}  // namespace

int pixelSize(TextStyle style) { return static_cast<int>(std::lround(designPoints(style) * kPixelsPerPoint)); }

QFont textFont(TextStyle style) { return textFont(style, defaultWeight(style)); }

QFont textFont(TextStyle style, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize(style));
    font.setWeight(weight);
    return font;
}

// Uses the same scaling as the styles, floored at 1 pixel. For example, 0.3 points gives 0.324,
// which rounds to 0 and becomes 1, since setPixelSize takes only positive sizes.
QFont systemFont(double points, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * kPixelsPerPoint))));
    font.setWeight(weight);
    return font;
}

void setTextStyle(QWidget* widget, TextStyle style) { widget->setFont(textFont(style)); }

void setTextStyle(QWidget* widget, TextStyle style, QFont::Weight weight) { widget->setFont(textFont(style, weight)); }

// A value outside the listed cases falls back to the primary colour.
QColor toneColor(LabelTone tone, const QPalette& palette) {
    switch (tone) {
        case LabelTone::primary: return primaryColor(palette);
        case LabelTone::secondary: return secondaryColor(palette);
        case LabelTone::tertiary: return tertiaryColor(palette);
        case LabelTone::accent: return accentColor(palette);
        case LabelTone::warning: return warningColor(palette);
    }
    return primaryColor(palette);
}

void setLabelTone(QWidget* widget, LabelTone tone) {
    // The cast assumes that only a ToneKeeper carries this object name among a widget's direct
    // children.
    if (auto* keeper = widget->findChild<QObject*>(QLatin1String(ToneKeeper::kName), Qt::FindDirectChildrenOnly)) {
        static_cast<ToneKeeper*>(keeper)->setTone(tone);
        return;
    }
    // The widget owns the keeper through its parent, so nothing here has to delete it.
    new ToneKeeper(widget, tone);
}

QLabel* makeLabel(const QString& text, TextStyle style, LabelTone tone, QWidget* parent) {
    return makeLabel(text, style, defaultWeight(style), tone, parent);
}

QLabel* makeLabel(const QString& text, TextStyle style, QFont::Weight weight, LabelTone tone, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // With plain text, markup in the given text is shown literally rather than rendered.
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(style, weight));
    setLabelTone(label, tone);
    return label;
}

}  // namespace dorvane::kit
