#pragma once
// An on/off switch: a capsule track, accent-filled when on, with a round knob
// that slides over 0.12 s. Checkable; Space toggles it like any button.
#include <QAbstractButton>

class QVariantAnimation;

namespace dorvane {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // 0 = off position, 1 = on position (animated between).
    double knobPosition() const { return position_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void animateTo(bool on);

    double position_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace dorvane
