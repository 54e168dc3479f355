#pragma once
// The glass control capsule: sets any control (a picker, a toggle, a menu
// label, a selector's label) on a thin-material capsule with a faint outline,
// padded 10 horizontally and 6 vertically. No pressed or disabled look.
#include <QFrame>

namespace dorvane {

class GlassCapsule : public QFrame {
    Q_OBJECT

public:
    explicit GlassCapsule(QWidget* content = nullptr, QWidget* parent = nullptr);
    // Replaces the content; the old one is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_ = nullptr;
};

// Wraps `control` in a capsule and returns the capsule (which takes the
// control's place in a layout).
GlassCapsule* glassControlCapsule(QWidget* control, QWidget* parent = nullptr);

}  // namespace dorvane
