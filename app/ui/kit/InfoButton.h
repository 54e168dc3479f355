#pragma once
// The small "i" button beside a setting or a figure: a click shows its
// explanation in a popover below it.
#include <QToolButton>

namespace dorvane {

class Popover;

class InfoButton : public QToolButton {
    Q_OBJECT

public:
    explicit InfoButton(const QString& text = {}, QWidget* parent = nullptr);

    void setInfoText(const QString& text);
    QString infoText() const { return text_; }
    // The popover, created on first use.
    Popover* popover();

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateIcon();
    void showInfo();

    QString text_;
    Popover* popover_ = nullptr;
};

}  // namespace dorvane
