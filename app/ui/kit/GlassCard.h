#pragma once
// The titled card every window groups its content in: an optional headline
// title over the caller's content, padded 18, on a rounded glass background
// with a soft shadow and two inside borders. Light or dark follows the
// palette the card is drawn with.
#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace dorvane {

class GlassCard : public QFrame {
    Q_OBJECT

public:
    explicit GlassCard(QWidget* parent = nullptr);
    explicit GlassCard(const QString& title, QWidget* parent = nullptr);

    // An empty title shows no title line (and no gap above the content).
    void setTitle(const QString& title);
    QString title() const;
    QLabel* titleLabel() const { return titleLabel_; }

    // Where the caller puts the content (spacing 12, no margins).
    QVBoxLayout* contentLayout() const { return content_; }
    void addWidget(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {});
    void addLayout(QLayout* layout, int stretch = 0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* titleLabel_ = nullptr;
    QVBoxLayout* content_ = nullptr;
};

}  // namespace dorvane
