#pragma once
// The text styles every window uses, as fonts derived from the application
// font, and the label tones (primary, secondary, tertiary) that follow the
// application palette when the theme changes.
#include <QFont>

class QLabel;
class QString;
class QWidget;

namespace dorvane::kit {

enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };
// warning: the warning orange, darkened where it would read below 4.5:1.
enum class LabelTone { primary, secondary, tertiary, accent, warning };

// Pixel size of a style at the default application font.
int pixelSize(TextStyle style);
// The style's font; `weight` replaces the style's own weight (headline is
// semibold, the others regular).
QFont textFont(TextStyle style);
QFont textFont(TextStyle style, QFont::Weight weight);
// The system font at a point size of the design (scaled like the styles).
QFont systemFont(double points, QFont::Weight weight = QFont::Normal);

// Sets a widget's font to the style.
void setTextStyle(QWidget* widget, TextStyle style);
void setTextStyle(QWidget* widget, TextStyle style, QFont::Weight weight);
// Colours a widget's text in a tone and keeps it so across palette changes.
// The colour of a tone in `palette`.
QColor toneColor(LabelTone tone, const QPalette& palette);
void setLabelTone(QWidget* widget, LabelTone tone);

// A label in a style and tone. Texts are plain (no rich text).
QLabel* makeLabel(const QString& text, TextStyle style, LabelTone tone = LabelTone::primary,
                  QWidget* parent = nullptr);
QLabel* makeLabel(const QString& text, TextStyle style, QFont::Weight weight, LabelTone tone = LabelTone::primary,
                  QWidget* parent = nullptr);

}  // namespace dorvane::kit
