#pragma once
// The small capsule buttons of the results view: an optional leading symbol,
// a text and an optional trailing symbol on a thin-material capsule (the
// sort and "Actions" menus, the search toggle, "Mark for delete", the
// reveal and Quick Look buttons). A menu set on the button pops up below it.
#include <QAbstractButton>

#include "TextStyles.h"

class QMenu;

namespace dorvane {

class CapsuleButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CapsuleButton(QWidget* parent = nullptr);

    void setLeadingSymbol(const QString& symbol);
    void setTrailingSymbol(const QString& symbol);
    void setTextStyle(kit::TextStyle style, QFont::Weight weight = QFont::Normal);
    void setPadding(int horizontal, int vertical);
    // Content aligned to the leading edge when the button is wider than it.
    void setLeadingAligned(bool leading);
    // Drawn with the control capsule's outline (else thin material alone).
    void setOutlined(bool outlined);
    // Shown below the button on a click.
    void setMenu(QMenu* menu);
    QMenu* menu() const { return menu_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int symbolSize() const;

    QString leading_, trailing_;
    kit::TextStyle style_ = kit::TextStyle::caption;
    QFont::Weight weight_ = QFont::Normal;
    int padX_ = 10, padY_ = 6;
    bool leadingAligned_ = false;
    bool outlined_ = false;
    QMenu* menu_ = nullptr;
};

}  // namespace dorvane
