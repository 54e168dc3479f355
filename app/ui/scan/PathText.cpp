/*
 * Implements two widgets for showing a path. WrappedPathText is a read-only, frameless QTextEdit
 * that wraps at word boundaries or anywhere. It reports a height for any width by laying the same
 * text out in a separate QTextDocument, and when a resize changes that height it asks its layout
 * for a new size. ElidedText is a QLabel that keeps the full string and shows a copy elided to its
 * current width, recomputed on each resize and font change. When the label is selectable, its
 * context menu copies the full string, and so does the copy key while the text is cut.
 */
#include "PathText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextDocument>

#include <cmath>

namespace dorvane {

WrappedPathText::WrappedPathText(const QString& text, QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    document()->setDocumentMargin(0);
    setPlainText(text);
    // Height-for-width in the policy makes layouts ask heightForWidth for the row height, so the
    // widget grows by whole wrapped lines.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappedPathText::heightForWidth(int width) const {
    // Measures in a throwaway document with the same font, wrap option and zero margin, so the
    // widget's own document is not re-laid out. A width of 0 or less is measured as 1. The
    // fractional height is rounded up, so a last line of 15.2 px gets 16.
    QTextDocument measure;
    measure.setDocumentMargin(0);
    measure.setDefaultFont(font());
    measure.setDefaultTextOption(document()->defaultTextOption());
    measure.setPlainText(toPlainText());
    measure.setTextWidth(std::max(1, width));
    return static_cast<int>(std::ceil(measure.size().height()));
}

QSize WrappedPathText::sizeHint() const {
    // Takes the current width, but at least twenty average characters: with 7 px characters, a 100
    // px widget hints 140 px.
    const int width = std::max(this->width(), fontMetrics().averageCharWidth() * 20);
    return {width, heightForWidth(width)};
}

QSize WrappedPathText::minimumSizeHint() const { return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()}; }

void WrappedPathText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // Only a change in wrapped height calls updateGeometry, which stops repeated relayouts at the
    // same height. lastHeight_ starts at -1, so the first resize always calls it.
    const int height = heightForWidth(width());
    if (height != lastHeight_) {
        lastHeight_ = height;
        updateGeometry();
    }
}

void WrappedPathText::changeEvent(QEvent* event) {
    // A new font changes the line height, so the layout must ask for the size again.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QTextEdit::changeEvent(event);
}

ElidedText::ElidedText(const QString& text, Qt::TextElideMode mode, bool selectable, QWidget* parent)
    : QLabel(parent), full_(text), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setToolTip(text);
    // Ignored horizontally means the label takes whatever width it is given and elides to fit,
    // instead of demanding its full text width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    if (selectable) setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Sets the shown text at once from the current width, before any resize arrives.
    relayoutText();
}

// Hints the full unelided width, so a layout with room shows the whole path.
QSize ElidedText::sizeHint() const { return {fontMetrics().horizontalAdvance(full_), fontMetrics().height()}; }

QSize ElidedText::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedText::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    relayoutText();
}

void ElidedText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) relayoutText();
}

void ElidedText::relayoutText() {
    // A negative width is treated as 0. setText runs only when the elided string differs, so
    // resizes that keep the same cut cause no update.
    const QString shown = fontMetrics().elidedText(full_, mode_, std::max(0, width()));
    if (shown != QLabel::text()) setText(shown);
}

// A cut text copies whole: the part on screen is not the path.
void ElidedText::keyPressEvent(QKeyEvent* event) {
    // An uncut label or an empty selection falls through to QLabel's own copy handling.
    if (event->matches(QKeySequence::Copy) && isElided() && hasSelectedText()) {
        QApplication::clipboard()->setText(full_);
        return;
    }
    QLabel::keyPressEvent(event);
}

void ElidedText::contextMenuEvent(QContextMenuEvent* event) {
    // Labels that cannot be selected keep QLabel's default menu.
    if (!(textInteractionFlags() & Qt::TextSelectableByMouse)) {
        QLabel::contextMenuEvent(event);
        return;
    }
    // The menu deletes itself once closed. Its single action copies full_, whatever part of the
    // text is shown or selected.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Copy"), this, [this] { QApplication::clipboard()->setText(full_); });
    menu->popup(event->globalPos());
}

}  // namespace dorvane
