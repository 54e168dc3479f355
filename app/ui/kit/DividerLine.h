#pragma once
// The thin rule between parts of a card: one pixel in the primary colour at
// 0.12, across its width, in both themes.
#include <QWidget>

namespace dorvane {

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

}  // namespace dorvane
