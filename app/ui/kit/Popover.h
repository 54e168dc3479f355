#pragma once
// A small floating panel attached to a control: a Qt::Popup window shown
// below its anchor, or above it when the screen has no room below, always
// inside the screen that holds the anchor's window; an anchor scrolled out
// of view is scrolled into view first. A click outside or Escape closes it;
// `closed` follows every way of closing.
// Opening moves the keyboard focus into the panel, closing gives it back; an
// assistive tool sees the panel as a window (PopoverAccessible).
#include <QFrame>
#include <QPointer>

class QPushButton;
class QVBoxLayout;

namespace dorvane {

class Popover : public QFrame {
    Q_OBJECT

public:
    // `parent` owns the popover (usually the anchor).
    explicit Popover(QWidget* parent = nullptr);

    // The panel's content; the old one is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Shows the popover at its anchor (below, else above), once the anchor
    // is scrolled into view.
    void showFor(QWidget* anchor);
    QWidget* anchor() const { return anchor_; }
    // Whether the last placement put the popover above its anchor.
    bool isAbove() const { return above_; }

    // The button Return presses (when it is enabled) unless the focus is on
    // another button (not a check box), which Return then presses, as in a
    // dialog.
    void setDefaultButton(QPushButton* button);
    QPushButton* defaultButton() const;

    // Where a popover of `size` goes for an anchor (global coordinates) on a
    // screen's available area: horizontally centred on the anchor and kept
    // on the screen, `gap` below it; above it when it would not fit below
    // and does fit above; moved onto the screen when the anchor lies
    // outside it.
    struct Placement {
        QRect geometry;
        bool above = false;
    };
    static Placement place(const QRect& anchor, const QSize& size, const QRect& available, int gap);
    // `topLeft` moved as little as needed for a window of `size` there to lie
    // inside `available` (its top left corner kept in when it is larger).
    static QPoint keptInside(const QPoint& topLeft, const QSize& size, const QRect& available);

    // Scrolls every scroll area around `widget` until `widget` shows in it,
    // as a popup for it needs before it opens.
    static void bringIntoView(QWidget* widget);

signals:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<QWidget> anchor_;
    QPointer<QWidget> returnFocus_;
    QPointer<QPushButton> default_;
    bool above_ = false;
};

}  // namespace dorvane
