#pragma once
// A text link: the text in the palette's link colour, underlined under the
// pointer, a pointing-hand cursor. Emits `clicked` like any button; where it
// leads is up to the caller (through the URL opener for web addresses).
#include <QAbstractButton>

namespace dorvane {

class LinkButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit LinkButton(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace dorvane
