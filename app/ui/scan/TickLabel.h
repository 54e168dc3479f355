#pragma once
// One line of text that changes at the progress rate. Unlike QLabel, a new
// text only repaints: the height is fixed by the font and the width is what
// the layout gives, so a progress tick never relayouts the column. Text too
// wide for the width is cut at the end, with the whole text as tooltip.
// Colour: the palette's WindowText (so the kit's label tones apply).
#include <QWidget>

namespace dorvane {

class TickLabel : public QWidget {
    Q_OBJECT

public:
    explicit TickLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();

    QString text_;
};

}  // namespace dorvane
