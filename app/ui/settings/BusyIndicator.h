#pragma once
// A small spinning arc in the secondary label colour that shows work is
// under way. It animates only while running and visible.
#include <QWidget>

class QTimer;

namespace dorvane {

class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    explicit BusyIndicator(QWidget* parent = nullptr);

    // Shows and spins, or stops and hides.
    void setRunning(bool running);
    bool isRunning() const { return running_; }
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_ = nullptr;
    int angle_ = 0;
    bool running_ = false;
};

}  // namespace dorvane
